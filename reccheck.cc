// reccheck.cc: checks that files hold exactly the records a recgen command line writes, sorted or in order.
#include "checking/check_command_line.h"
#include "checking/check_report.h"
#include "checking/check_run.h"
#include "generation/system_io.h"

int main(int argc, char** argv) {
  ignore_broken_pipe_and_file_size_signals();
  use_arguments_as_typed(&argc, &argv);
  check_settings settings;
  check_result result;
  record_names names;
  run_failure failure;
  const int status =
      read_check_command_line(argc, argv, &settings, &failure) ? check_input(&settings, &result, &names, &failure) : 1;
  if (status == 1) {
    write_failure(failure);
    return 1;
  }
  write_figures(1, settings, result);
  write_problem(2, settings, result, names);
  return status;
}
