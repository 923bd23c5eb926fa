// many_readers/rank_checker.cc: the check by ranks, phase after phase, and rank 0's report.
// Every step that can fail on one rank ends in an agreement of all ranks
// (any_failed), so that no rank takes another path than the others.
#include "many_readers/rank_checker.h"

#include <cstdint>
#include <string>
#include <vector>

#include "checking/check_report.h"
#include "checking/check_result.h"
#include "checking/check_run.h"
#include "checking/record_naming.h"
#include "many_readers/parts_to_write.h"
#include "many_readers/range_checks.h"
#include "many_readers/rank_naming.h"
#include "many_readers/rank_share.h"
#include "many_readers/result_packing.h"
#include "many_readers/stream_files.h"
#include "ranges/part_ranges.h"

namespace {

// The report, at rank 0: reccheck's, the figures to *output (this rank's
// output, or -o's file, emptied first) and the problems on this rank's
// errors; with -q only the figures to -o's file.
int write_rank_report(const ranks& world, report_output* output, const check_settings& settings,
                      const check_result& result, const record_names& names, int status) {
  run_failure failure;
  if (!begin_report_output(output, &failure)) {
    write_failure(world.errors, failure);
    return 1;
  }
  report_stream out{output->fd};
  report_stream err{world.errors};
  out.write = world.own_files->write;
  const bool figures_written = (settings.quiet && !output->is_file) || write_figures(&out, settings, result);
  const bool problem_written = settings.quiet || write_problem(&err, settings, result, names);
  if (!figures_written) {
    failed(&failure, 1, "reccheck: %s: %s\n", output->name, system_error_text(out.error));
    write_failure(world.errors, failure);
    return 1;
  }
  return problem_written ? status : 1;
}

// The check of every rank, once the command line and where the report goes
// (at rank 0) are settled.
int check_and_report(const ranks& world, check_settings* settings, const rank_check_options& options,
                     report_output* output) {
  const rank_run run{&world, &options};
  const bool parts = options.parts;
  // A part ends at a line end, by the way recgen-mpi writes them.
  settings->files_end_lines = parts;

  // With --parts the files are the parts, one a rank.
  const char* path = settings->files[0];
  std::vector<std::string> part_names;
  std::vector<std::int64_t> sizes;
  std::string cut;
  int usable = world.count;
  std::vector<file_identity> files;
  if (parts) {
    heap_array<const char*> part_files;
    const bool ok = allocate(&part_files, static_cast<std::size_t>(world.count));
    if (any_failed(world, !ok ? memory_message : "")) return 1;
    for (int r = 0; r < world.count; ++r) part_names.push_back(part_file_name(path, r, world.count));
    for (int r = 0; r < world.count; ++r) {
      part_files[static_cast<std::size_t>(r)] = part_names[static_cast<std::size_t>(r)].c_str();
    }
    settings->files = std::move(part_files);
    settings->file_count = world.count;
    std::string own;
    if (!find_part_sizes(run, *settings, path, &sizes, &own)) {
      name_parts_to_write_again(run, *settings, own, -1, nullptr, nullptr);
      return 1;
    }
  } else {
    usable = find_stream_files(run, *settings, &files, &cut);
    settings->file_count = usable;
    for (int i = 0; i < usable; ++i) sizes.push_back(files[static_cast<std::size_t>(i)].size);
  }
  rank_share share;
  share_stream(world, *settings, sizes, usable, parts, &share);
  if (!parts && !same_files_everywhere(run, *settings, files, usable, share)) return 1;

  std::string failed = check_shares(world, settings, &share);
  check_result& result = share.result;
  record_names names;
  bool to_name = false;
  // Where the check of one range as a whole is needed, rank 0 makes it:
  // over bad lines, with -t (the ranges are cut by the lines' length in
  // the files), and with -e where the input differs (to check its records
  // as a set too).
  bool as_one =
      failed.empty() && (share.any_bad_line || settings->lf_lines || (settings->exact_order && !result.same_records));
  broadcast_value(world, 0, &as_one);
  int whole_status = 0;
  if (world.rank == 0 && as_one) {
    run_failure failure;
    result = check_result{};
    whole_status = check_input(settings, &result, &names, &failure);
    if (whole_status == 1) failed = failure_text(failure);
  }
  if (world.rank == 0) {
    if (failed.empty() && !result.ended_in_bad_line && !cut.empty()) failed = cut;
    if (failed.empty() && !as_one) finish_result(*settings, &result);
    to_name = failed.empty() && !as_one && records_to_name(*settings, result);
  }
  if (any_failed(world, failed)) {
    if (parts) name_parts_to_write_again(run, *settings, share.own_problem, share.own_problem_at, nullptr, nullptr);
    return 1;
  }
  broadcast_value(world, 0, &to_name);
  if (to_name && !name_with_ranks(world, settings, &share, &names)) return 1;
  int status = 0;
  run_failure hint_failure;
  if (to_name && world.rank == 0 && find_command_line_hints(*settings, result, &names, &hint_failure) != 0) {
    write_failure(hint_failure);
    status = 1;
  }
  if (world.rank == 0 && status == 0) {
    const int found = result.problem.kind == problem_kind::none && result.same_records ? 0 : 2;
    status = write_rank_report(world, output, *settings, result, names, as_one ? whole_status : found);
  }
  broadcast_value(world, 0, &status);
  if (parts) {
    const bool root = world.rank == 0;
    name_parts_to_write_again(run, *settings, share.own_problem, share.own_problem_at, root ? &result : nullptr,
                              root ? &names : nullptr);
  }
  return status;
}

}  // namespace

int check_on_ranks(const ranks& world, check_settings* settings, const rank_check_options& options) {
  const rank_run run{&world, &options};
  std::string refusal;
  for (int i = 0; i < settings->file_count; ++i) {
    const char* file = settings->files[static_cast<std::size_t>(i)];
    if (file[0] == '-' && file[1] == '\0') {
      refusal = own_message(run, "standard input cannot be shared by several ranks: give the input as files");
    }
  }
  if (refusal.empty() && options.parts && settings->file_count != 1) {
    refusal = own_message(run, "--parts takes one FILE, the name recgen-mpi --parts was given");
  }
  if (any_failed(world, world.rank == 0 ? refusal : "")) return 1;
  // Rank 0 writes the report: to its output, or to -o's file, opened once
  // the arguments are read and before any input is, emptied once all is
  // read.
  report_output output;
  output.fd = world.output;
  run_failure failure;
  const bool opened =
      world.rank != 0 || settings->report_path == nullptr || open_report_output(*settings, &output, &failure);
  if (any_failed(world, opened ? "" : failure_text(failure))) return 1;
  int status = check_and_report(world, settings, options, &output);
  // A report's file that can't be closed ends the run with 1, on every rank.
  if (world.rank == 0) status = close_report_output(&output, status);
  broadcast_value(world, 0, &status);
  return status;
}
