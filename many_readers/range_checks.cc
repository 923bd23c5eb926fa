// many_readers/range_checks.cc: every rank checks its range of the stream, and rank 0 merges the results in the
// stream's order.
#include "many_readers/range_checks.h"

#include <string>
#include <vector>

#include "checking/check_run.h"
#include "checking/expected_records.h"
#include "many_readers/result_packing.h"
#include "ranks/wire.h"

namespace {

// The command line's records [first, end), counted from 1.
std::string numbered(std::int64_t first, std::int64_t end) {
  if (first == end) return "no record of the command line";
  return "records " + std::to_string(first + 1) + " to " + std::to_string(end) + " of the command line";
}

// With -e and --parts, *all gains `part`, the next part's result: figures
// add, and the first problem in the parts' order is kept. A bad line ends
// only its own part's figures.
void add_part(const check_settings& settings, check_result* all, check_result* part) {
  if (!all->ended_in_bad_line) {
    merge_results(settings, all, part);
    return;
  }
  all->records += part->records;
  all->bytes += part->bytes;
  add_checksum(&all->checksum, part->checksum);
  all->same_records = all->same_records && part->same_records;
  all->rereadable = all->rereadable && part->rereadable;
  note_problem(&all->problem, &part->problem);
}

// An empty result for a part left out, which still stands for the command
// line's records of its range, so that the others' are told apart from
// them. Returns "", or the message for no memory.
std::string leave_part_out(const check_settings& settings, rank_share* share) {
  check_result& result = share->result;
  if (!prepare_result(settings, share->record_length, share->range.first_record, &result)) return memory_message;
  if (!settings.has_command_line || settings.exact_order || result.tallies.size == 0) return "";
  std::int64_t first = 0;
  std::int64_t end = 0;
  expected_part(settings, share->range, static_cast<std::size_t>(settings.recgen.record_length), &first, &end);
  run_failure failure;
  return tally_run(settings.recgen, first, end, &result.expected_records, &result.expected_checksum,
                   result.tallies.items, &failure)
             ? ""
             : memory_message;
}

// This rank's part checked as reccheck --part R/N checks a file: its one
// file to its end, against the part's own records. As check_range.
int check_own_part(const ranks& world, check_settings* settings, rank_share* share, run_failure* failure) {
  const bool had_part = settings->has_part;
  const int part = settings->part;
  const int parts = settings->parts;
  const int file_count = settings->file_count;
  settings->has_part = true;
  settings->part = world.rank;
  settings->parts = world.count;
  settings->file_count = world.rank + 1;
  const int checked = check_range(settings, share->range, &share->result, failure);
  settings->has_part = had_part;
  settings->part = part;
  settings->parts = parts;
  settings->file_count = file_count;
  return checked;
}

}  // namespace

std::string problem_words(const check_problem& problem, const record_range* part) {
  std::string place =
      "record " + std::to_string(problem.place.record) + " (byte " + std::to_string(problem.place.byte) + ")";
  if (part != nullptr && problem.kind != problem_kind::extra_record && problem.kind != problem_kind::missing_records) {
    place += ", record " + std::to_string(part->first + problem.stream_record + 1) + " of the command line";
  }
  place += ": ";
  if (part != nullptr && problem.kind == problem_kind::extra_record) {
    return place + "a record too many: the part holds " + numbered(part->first, part->first + part->count);
  }
  if (part != nullptr && problem.kind == problem_kind::missing_records) {
    return place + "the part ends after " + std::to_string(problem.stream_record) + " of its " +
           std::to_string(part->count) + " records, " + numbered(part->first, part->first + part->count);
  }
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

std::string bad_line_words(const bad_line_note& note, const record_range* part) {
  check_problem problem;
  problem.kind = problem_kind::bad_line;
  problem.fault = note.hole ? line_fault::bad_character : note.fault;
  problem.place = note.place;
  problem.stream_record = note.stream_record;
  return problem_words(problem, part);
}

std::string check_shares(const rank_run& run, check_settings* settings, rank_share* share) {
  const ranks& world = *run.world;
  const bool own_records = parts_as_parts(run, *settings);
  const char* first_file = settings->files[static_cast<std::size_t>(share->range.first_file)];
  run_failure failure;
  std::string failed;
  std::string words;  // what failed, for the list of the parts to write again
  if (share->checks) {
    const int checked = own_records ? check_own_part(world, settings, share, &failure)
                                    : check_range(settings, share->range, &share->result, &failure);
    if (checked != 0) {
      failed = failure_text(failure);
      words = failure_words(failure, first_file);
    }
  } else if (!prepare_result(*settings, share->record_length, share->range.first_record, &share->result)) {
    failed = memory_message;
    words = memory_words;
  }
  if (run.options->parts && !failed.empty() && failed != memory_message) {
    // A part that can't be read to its end is left out: the others go on.
    share->unreadable = true;
    share->checks = false;
    share->unreadable_message = failed;
    failed = leave_part_out(*settings, share);
  }
  share->own_first = share->range.first_record;
  share->own_end = share->own_first + share->result.records;
  const check_result& own = share->result;
  if (share->unreadable) {
    if (share->own_problem.empty()) share->own_problem = words;
  } else if (!failed.empty()) {
    share->own_problem = words;
  } else if (own.bad_named > 0 &&
             (own.problem.kind == problem_kind::none || own.bad[0].stream_record <= own.problem.stream_record)) {
    const record_range part = part_range(settings->recgen.record_count, world.rank, world.count);
    share->own_problem = bad_line_words(own.bad[0], own_records ? &part : nullptr);
    share->own_problem_at = own.bad[0].stream_record;
  } else if (share->result.problem.kind != problem_kind::none) {
    const record_range part = part_range(settings->recgen.record_count, world.rank, world.count);
    share->own_problem = problem_words(share->result.problem, own_records ? &part : nullptr);
    share->own_problem_at = share->result.problem.stream_record;
  }
  // A bad line in a range of the stream: the stream is checked again as
  // one range (each part with its own records is checked as it is).
  const bool bad = (own.ended_in_bad_line || own.bad_lines > 0) && !own_records;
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
      failed = own_message(run, "rank " + std::to_string(r) + " sent a result that cannot be read");
    } else if (failed_there) {
      failed = later_failed;
    } else {
      if (own_records) {
        add_part(*settings, &share->result, &later);
      } else {
        merge_results(*settings, &share->result, &later);
      }
    }
  }
  return failed;
}
