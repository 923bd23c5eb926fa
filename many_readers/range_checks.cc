// many_readers/range_checks.cc: every rank checks its range of the stream, and rank 0 merges the results in the
// stream's order.
#include "many_readers/range_checks.h"

#include <string>
#include <vector>

#include "checking/check_run.h"
#include "many_readers/result_packing.h"
#include "ranks/wire.h"

std::string problem_words(const check_problem& problem) {
  std::string place =
      "record " + std::to_string(problem.place.record) + " (byte " + std::to_string(problem.place.byte) + "): ";
  switch (problem.kind) {
    case problem_kind::none:
      return "";
    case problem_kind::bad_line:
      switch (problem.fault) {
        case line_fault::none:
        case line_fault::short_line:
        case line_fault::long_line:
        case line_fault::lf_alone:
        case line_fault::unfinished:
        case line_fault::too_long_first:
          return place + "not a whole record and CR LF";
        case line_fault::bad_character:
          return place + "a character that no record holds";
      }
      return place;
    case problem_kind::out_of_order:
      return place + "out of order";
    case problem_kind::differs:
      return place + "not what the command line writes there";
    case problem_kind::extra_record:
      return place + "a record the command line does not write";
    case problem_kind::missing_records:
      return place + "the command line's records go on";
  }
  return place;
}

std::string bad_line_words(const bad_line_note& note) {
  check_problem problem;
  problem.kind = problem_kind::bad_line;
  problem.fault = note.hole ? line_fault::bad_character : note.fault;
  problem.place = note.place;
  return problem_words(problem);
}

std::string check_shares(const ranks& world, check_settings* settings, rank_share* share) {
  const char* first_file = settings->files[static_cast<std::size_t>(share->range.first_file)];
  run_failure failure;
  std::string failed;
  std::string words;  // what failed, for the list of the parts to write again
  if (share->checks) {
    if (check_range(settings, share->range, &share->result, &failure) != 0) {
      failed = failure_text(failure);
      words = failure_words(failure, first_file);
    }
  } else if (!prepare_result(*settings, share->record_length, share->range.first_record, &share->result)) {
    failed = memory_message;
    words = memory_words;
  }
  share->own_first = share->range.first_record;
  share->own_end = share->own_first + share->result.records;
  const check_result& own = share->result;
  if (!failed.empty()) {
    share->own_problem = words;
  } else if (own.bad_named > 0 &&
             (own.problem.kind == problem_kind::none || own.bad[0].stream_record <= own.problem.stream_record)) {
    share->own_problem = bad_line_words(own.bad[0]);
    share->own_problem_at = own.bad[0].stream_record;
  } else if (share->result.problem.kind != problem_kind::none) {
    share->own_problem = problem_words(share->result.problem);
    share->own_problem_at = share->result.problem.stream_record;
  }
  const bool bad = own.ended_in_bad_line || own.bad_lines > 0;
  const int code = !failed.empty() ? 2 : bad ? 1 : 0;
  const std::vector<int> codes = values_of_ranks(world, code);
  for (const int c : codes) share->any_bad_line = share->any_bad_line || c == 1;
  int last = world.count - 1;  // the last rank whose result counts
  for (int r = 0; r < last; ++r) {
    if (codes[static_cast<std::size_t>(r)] != 0) last = r;
  }
  if (world.rank > 0) {
    if (world.rank <= last) {
      // A failure's message, or the result.
      wire_writer message;
      put_bool(&message, !failed.empty());
      if (failed.empty()) {
        put_result(&message, *settings, share->result);
      } else {
        put_text(&message, failed);
      }
      send_bytes(world, 0, message.bytes);
    }
    return "";
  }
  for (int r = 1; r <= last; ++r) {
    const std::string bytes = receive_bytes(world, r);
    if (!failed.empty()) continue;
    wire_reader reader = read_wire(bytes);
    check_result later;
    std::string later_failed;
    const bool failed_there = take_bool(&reader);
    const bool read = failed_there ? take_text(&reader, &later_failed) : take_result(&reader, *settings, &later);
    if (!read || !read_to_end(reader)) {
      failed = "reccheck-mpi: rank " + std::to_string(r) + " sent a result that cannot be read\n";
    } else if (failed_there) {
      failed = later_failed;
    } else {
      merge_results(*settings, &share->result, &later);
    }
  }
  return failed;
}
