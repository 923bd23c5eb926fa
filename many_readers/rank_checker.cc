// many_readers/rank_checker.cc: the check by ranks, phase after phase, and rank 0's report.
// Every step that can fail on one rank ends in an agreement of all ranks
// (any_failed), so that no rank takes another path than the others.
#include "many_readers/rank_checker.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "checking/check_report.h"
#include "checking/check_result.h"
#include "checking/check_run.h"
#include "checking/input_files.h"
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
// output, or -o's file, emptied first) and, with `problem`, the problems
// on this rank's errors; with -q only the figures to -o's file.
int write_rank_report(const ranks& world, report_output* output, const check_settings& settings,
                      const check_result& result, const record_names& names, bool problem, int status) {
  run_failure failure;
  if (!begin_report_output(output, &failure)) {
    write_failure(world.errors, failure);
    return 1;
  }
  report_stream out{output->fd};
  report_stream err{world.errors};
  out.write = world.own_files->write;
  const bool figures_written = (settings.quiet && !output->is_file) || write_figures(&out, settings, result);
  const bool problem_written = settings.quiet || !problem || write_problem(&err, settings, result, names);
  if (!figures_written) {
    failed(&failure, 1, "reccheck: %s: %s\n", output->name, system_error_text(out.error));
    write_failure(world.errors, failure);
    return 1;
  }
  return problem_written ? status : 1;
}

// With --parts, at rank 0, after the figures: how many parts were
// checked and how many are to be written again, and with -o, for scripts,
// a "write again:" line for each (with -q, to -o's file alone). Returns
// `status`, or 1 after a message when the report could not be written.
int write_parts_figures(const ranks& world, const report_output& output, const check_settings& settings,
                        const parts_listed& listed, int status) {
  if (settings.quiet && !output.is_file) return status;
  std::string text = "parts: " + std::to_string(listed.checked) + " checked, " +
                     std::to_string(listed.to_write.size()) + " to write again\n";
  if (settings.report_path != nullptr) {
    for (const int part : listed.to_write) {
      text += "write again: " + std::string(settings.files[static_cast<std::size_t>(part)]) + "\n";
    }
  }
  int error = 0;
  if (world.own_files->write(output.fd, text.data(), text.size(), &error)) return status;
  run_failure failure;
  failed(&failure, 1, "reccheck: %s: %s\n", output.name, system_error_text(error));
  write_failure(world.errors, failure);
  return 1;
}

// The check of every rank, once the command line and where the report goes
// (at rank 0) are settled.
int check_and_report(const ranks& world, check_settings* settings, const rank_check_options& options,
                     report_output* output) {
  const rank_run run{&world, &options};
  const bool parts = options.parts;
  // A part ends at a line end, by the way recgen-mpi writes them.
  settings->files_end_lines = parts;
  const bool own_records = parts_as_parts(run, *settings);
  rank_share share;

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
    if (!find_part_sizes(run, *settings, path, &sizes, &share)) return 1;
    // No part to check: as reccheck's input that cannot be read, no figures.
    if (std::count(sizes.begin(), sizes.end(), std::int64_t{-1}) == world.count) {
      parts_listed listed;
      name_parts_to_write_again(run, *settings, share, nullptr, nullptr, &listed);
      return 1;
    }
  } else {
    usable = find_stream_files(run, *settings, &files, &cut);
    settings->file_count = usable;
    for (int i = 0; i < usable; ++i) sizes.push_back(files[static_cast<std::size_t>(i)].size);
  }
  share_stream(run, *settings, sizes, usable, &share);
  if (!parts && !same_files_everywhere(run, *settings, files, usable, share)) return 1;

  std::string failed = check_shares(run, settings, &share);
  check_result& result = share.result;
  record_names names;
  bool to_name = false;
  // Where the check of one range as a whole is needed, rank 0 makes it:
  // over bad lines, with -t (the ranges are cut by the lines' length in
  // the files), and with -e where the input differs (to check its records
  // as a set too); not where each part is checked against its own records.
  bool as_one = failed.empty() && !own_records &&
                (share.any_bad_line || settings->lf_lines || (settings->exact_order && !result.same_records));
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
  parts_listed listed;
  if (any_failed(world, failed)) {
    // No memory ends every rank with its one message; else the parts are listed.
    if (parts && failed != memory_message) name_parts_to_write_again(run, *settings, share, nullptr, nullptr, &listed);
    return 1;
  }
  broadcast_value(world, 0, &to_name);
  if (to_name && !name_with_ranks(run, settings, &share, &names)) return 1;
  int status = 0;
  run_failure hint_failure;
  if (to_name && world.rank == 0 && find_command_line_hints(*settings, result, &names, &hint_failure) != 0) {
    write_failure(hint_failure);
    status = 1;
  }
  if (world.rank == 0 && status == 0) {
    const int found = result.problem.kind == problem_kind::none && result.same_records ? 0 : 2;
    // With -e each part's problem is told in its own range, in the list.
    status = write_rank_report(world, output, *settings, result, names, !own_records, as_one ? whole_status : found);
  }
  broadcast_value(world, 0, &status);
  if (!parts) return status;
  const bool root = world.rank == 0;
  const bool whole = root && !own_records;  // what only all the parts together show
  name_parts_to_write_again(run, *settings, share, whole ? &result : nullptr, whole ? &names : nullptr, &listed);
  const std::vector<int> unreadable = values_of_ranks(world, share.unreadable ? 1 : 0);
  if (root && status != 1) {  // 1: the report could not be written, and said so
    for (const int each : unreadable) status = each != 0 ? 1 : status;
    status = write_parts_figures(world, *output, *settings, listed, status);
  }
  broadcast_value(world, 0, &status);
  return status;
}

}  // namespace

int check_on_ranks(const ranks& world, check_settings* settings, const rank_check_options& options) {
  const rank_run run{&world, &options};
  std::string refusal;
  for (int i = 0; i < settings->file_count; ++i) {
    const char* file = settings->files[static_cast<std::size_t>(i)];
    if (is_standard_input(file)) {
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
