// reccheck.cc: checks that files hold exactly the records a recgen command line writes, sorted or in order.
#include "checking/check_command_line.h"
#include "checking/check_report.h"
#include "checking/check_run.h"
#include "checking/report_combine.h"
#include "reccheck_threads.h"
#include "system/system_io.h"

int main(int argc, char** argv) {
  ignore_broken_pipe_and_file_size_signals();
  use_arguments_as_typed(&argc, &argv);
  check_settings settings;
  check_result result;
  record_names names;
  run_failure failure;
  if (!read_check_command_line(argc, argv, &settings, &failure)) {
    write_failure(failure);
    return 1;
  }
  if (settings.request != check_request::check) return write_requested_text(settings.request);
  if (settings.combine) return combine_reports(&settings);
  // Files are checked by threads, each its own range (the first opens the
  // report's file); standard input, pipes and devices by this one.
  const int threads = settings.threads > 0 ? settings.threads : default_check_threads();
  if (threads > 1 && files_for_threads(settings)) {
    const int status = check_on_threads(argc, argv, threads, 1, 2);
    if (status >= 0) return status;
  }
  report_output output;
  if (!open_report_output(settings, &output, &failure)) {
    write_failure(failure);
    return 1;
  }
  const int status = check_input(&settings, &result, &names, &failure);
  if (status == 1) {
    write_failure(failure);
    return close_report_output(&output, 1);
  }
  return write_report(&output, settings, result, names, status);
}
