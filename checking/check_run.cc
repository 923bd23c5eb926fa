// checking/check_run.cc: one check of the input, or of one range of it, against everything the command line asks.
#include "checking/check_run.h"

#include <cstring>
#include <utility>

#include "checking/check_command_line.h"
#include "checking/expected_records.h"
#include "checking/input_files.h"
#include "checking/part_check.h"
#include "checking/record_order.h"
#include "system/system_io.h"

namespace {

// Lines are checked, hashed and compared this many bytes at a time, so
// that each pass finds them in a near cache.
constexpr std::size_t span_bytes = std::size_t{64} << 10;

// Where the open file stands: its name and the records and bytes taken.
struct file_place {
  const char* file = "";
  std::int64_t records = 0;
  std::int64_t bytes = 0;
};

struct check_state {
  check_settings* settings = nullptr;
  check_result* result = nullptr;
  std::size_t record_length = 0;
  bool length_known = false;
  order_check order;
  heap_array<char> previous_of_first;  // -s: the record before the first out of order
  exact_comparison exact;
  // -t: 1, the CR that each line takes here and not in its file, whose
  // places are named; else 0.
  std::int64_t added_cr = 0;
  // The bad line being skipped, if any, and its note, added to the result
  // once it ends.
  bool in_bad_line = false;
  bad_stretch stretch;
  bad_line_note bad_note;
  std::int64_t bad_start = 0;  // in its file
  // A line that begins in one file and ends in a later one: the bytes of
  // the earlier files, held across the open of the next and then the
  // first in its buffer; while some of them are unread, places are named
  // in the file where the line begins.
  bool may_carry = false;
  heap_array<char> carry;
  std::size_t carry_size = 0;
  file_place carry_place;
  bool carrying = false;        // the places are still those of the file where the line begins
  std::int64_t carry_left = 0;  // of those bytes, not yet taken (below 0: taken of the open file)
};

// Takes note of `size` bytes taken from the input: once the bytes of the
// earlier files are taken, and no bad line goes on, the places are the
// open file's.
void note_taken(check_state* state, std::size_t size, const char* file, file_place* place) {
  if (!state->carrying) return;
  state->carry_left -= static_cast<std::int64_t>(size);
  if (state->carry_left <= 0 && !state->in_bad_line) {
    *place = {file, 0, -state->carry_left};
    state->carrying = false;
  }
}

// The message for an input that cannot be read; for one that is not there
// and reads as recgen's argument, a second line that says where those go.
bool input_failure(const input_error& error, run_failure* failure) {
  if (is_missing_file_error(error.error) && reads_as_recgen_argument(error.path)) {
    return failed(failure, 1,
                  "reccheck: %s: %s\nreccheck: recgen's arguments go after --: reccheck FILE... -- "
                  "RECGEN-ARGUMENT...\n",
                  input_name(error.path), system_error_text(error.error));
  }
  return failed(failure, 1, "reccheck: %s: %s\n", input_name(error.path), system_error_text(error.error));
}

// How the check of one file ended.
enum class file_end { whole, bad_line, failed };

bool begin_records(check_state* state, std::size_t record_length, run_failure* failure) {
  state->record_length = record_length;
  state->length_known = true;
  state->result->record_length = static_cast<std::int64_t>(record_length);
  if (!state->settings->check_order) return true;
  if (!fit_keys(state->settings, static_cast<int>(record_length), failure)) return false;
  if (!prepare_order_check(state->settings->keys.items, state->settings->key_count, record_length, &state->order) ||
      !allocate(&state->previous_of_first, record_length)) {
    return failed_for_memory(failure, check_memory_message);
  }
  return true;
}

// A difference from the run found in the bytes at hand, at `offset`.
struct run_difference {
  std::size_t offset = static_cast<std::size_t>(-1);  // none
  problem_kind kind = problem_kind::none;
};

// The problem of a line at `at` bytes into lines that stand at `place`.
check_problem problem_at(const check_state& state, problem_kind kind, const file_place& place, std::size_t at) {
  const std::size_t line_length = state.record_length + 2;
  check_problem problem;
  problem.kind = kind;
  const auto lines_before = static_cast<std::int64_t>(at / line_length);
  problem.place = {place.file, place.records + lines_before + 1,
                   place.bytes + static_cast<std::int64_t>(at) - state.added_cr * lines_before};
  problem.line_byte = place.bytes + lines_before * (static_cast<std::int64_t>(line_length) - state.added_cr);
  problem.stream_record =
      state.result->first_record + state.result->records + static_cast<std::int64_t>(at / line_length);
  return problem;
}

// The record out of order at `line` and the one before it, kept whole.
void keep_order_lines(const check_state& state, const char* line, const line_place& previous, check_problem* problem) {
  problem->previous = previous;
  if (!allocate(&problem->line, state.record_length) || !allocate(&problem->previous_line, state.record_length)) {
    return;  // the report then shows no keys
  }
  std::memcpy(problem->line.items, line, state.record_length);
  std::memcpy(problem->previous_line.items, state.previous_of_first.items, state.record_length);
}

// Takes `count` right lines from `lines`, which stand at `place` in their
// file, with the difference from the run among them, if any.
void take_lines(check_state* state, const char* lines, std::int64_t count, const file_place& place,
                const run_difference& difference) {
  if (count == 0) return;
  check_result* result = state->result;
  const check_settings& settings = *state->settings;
  const std::size_t line_length = state->record_length + 2;
  const std::size_t size = static_cast<std::size_t>(count) * line_length;
  if (result->tallies.size > 0) {
    tally_line_hashes(lines, line_length, count, tally_side::input, &result->checksum, result->tallies.items);
  } else {
    add_line_hashes(lines, line_length, count, &result->checksum);
  }

  problem_kind kind = problem_kind::none;
  std::size_t at = size;
  if (settings.check_order) {
    const std::int64_t first = follow_order(&state->order, lines, count, state->previous_of_first.items);
    if (first >= 0) {
      kind = problem_kind::out_of_order;
      at = static_cast<std::size_t>(first) * line_length;
    }
    if (result->records == 0) {
      result->first_place = {place.file, place.records + 1, place.bytes};
      std::memcpy(result->first_line.items, lines, state->record_length);
    }
    std::memcpy(result->last_line.items, lines + size - line_length, state->record_length);
  }
  if (difference.offset < size) {
    result->same_records = false;
    if (difference.offset / line_length <= at / line_length) {
      kind = difference.kind;
      at = difference.offset;
    }
  }
  if (kind != problem_kind::none && result->problem.kind == problem_kind::none) {
    check_problem problem = problem_at(*state, kind, place, at);
    if (kind == problem_kind::out_of_order) {
      const line_place previous =
          at == 0 ? result->last_place
                  : line_place{place.file, problem.place.record - 1,
                               problem.place.byte - static_cast<std::int64_t>(line_length) + state->added_cr};
      keep_order_lines(*state, lines + at, previous, &problem);
    }
    note_problem(&result->problem, &problem);
  }
  const std::int64_t file_size = static_cast<std::int64_t>(size) - state->added_cr * count;  // as in the file
  result->last_place = {place.file, place.records + count,
                        place.bytes + file_size - static_cast<std::int64_t>(line_length) + state->added_cr};
  result->records += count;
  result->bytes += file_size;
}

// A bad line where the record length is not yet known, whose fault
// `scan` found in `data`, at `place`: the read ends there.
void note_first_bad_line(check_state* state, const char* data, const shape_scan& scan, const file_place& place) {
  check_result* result = state->result;
  check_problem problem = problem_at(*state, problem_kind::bad_line, place, 0);
  problem.fault = scan.fault;
  problem.line_end = static_cast<std::int64_t>(scan.line_end);
  problem.place.byte = place.bytes + static_cast<std::int64_t>(scan.fault_offset);
  if (scan.fault == line_fault::bad_character) {
    problem.character = data[scan.fault_offset];
    problem.column = static_cast<std::int64_t>(scan.fault_offset) + 1;
  }
  note_problem(&result->problem, &problem);
  result->ended_in_bad_line = true;
  result->same_records = false;
}

// Starts the bad line at data[0, ...), at `place`, whose fault `scan`
// found at scan.fault_offset.
void begin_bad_line(check_state* state, const char* data, const shape_scan& scan, const file_place& place) {
  bad_line_note& note = state->bad_note;
  note = bad_line_note{};
  note.place = {place.file, place.records + 1, place.bytes + static_cast<std::int64_t>(scan.fault_offset)};
  note.fault = scan.fault;
  note.line_end = static_cast<std::int64_t>(scan.line_end);
  if (scan.fault == line_fault::bad_character) {
    note.character = data[scan.fault_offset];
    note.column = static_cast<std::int64_t>(scan.fault_offset) + 1;
  }
  note.stream_record = state->result->first_record + state->result->records;
  state->bad_start = place.bytes;
  state->stretch = bad_stretch{};
  state->in_bad_line = true;
  state->result->same_records = false;
  // -e: the bytes no longer follow the run's; the records are named as a
  // set instead.
  state->exact.differs = true;
}

// Ends the bad line being skipped: it goes to the result, and counts as a
// line of its file.
void end_bad_line(check_state* state, file_place* place) {
  if (!state->in_bad_line) return;
  state->in_bad_line = false;
  bad_line_note& note = state->bad_note;
  if (state->stretch.has_nuls) {
    note.hole = true;
    note.first_nul = state->bad_start + static_cast<std::int64_t>(state->stretch.first_nul);
    note.last_nul = state->bad_start + static_cast<std::int64_t>(state->stretch.last_nul);
    note.place.byte = note.first_nul;
  }
  note_bad_line(state->result, note);
  place->records += 1;
}

// Skips the bytes at hand of the bad line being skipped. True when it
// ended among them.
bool skip_bad_line(check_state* state, input_files* input, file_place* place) {
  bool ended = false;
  const char* bytes = unread_bytes(*input);
  const std::size_t taken = take_bad_bytes(&state->stretch, bytes, unread_size(*input), &ended);
  // -t: the CRs added, one before each LF.
  const std::int64_t in_file =
      static_cast<std::int64_t>(taken) - (state->added_cr != 0 ? count_line_ends(bytes, taken) : 0);
  consume(input, taken);
  place->bytes += in_file;
  state->result->bytes += in_file;
  if (ended) end_bad_line(state, place);
  note_taken(state, taken, input->paths[input->current], place);
  return ended;
}

// Checks the whole lines at hand, a span of them at a time, and skips the
// bad ones. Returns when more bytes are needed.
void check_lines_at_hand(check_state* state, input_files* input, file_place* place, bool at_end) {
  const std::size_t line_length = state->record_length + 2;
  const std::size_t spans = span_bytes > 2 * line_length ? span_bytes : 2 * line_length;
  for (;;) {
    if (state->in_bad_line && !skip_bad_line(state, input, place)) return;
    const char* data = unread_bytes(*input);
    const std::size_t size = unread_size(*input);
    // A line that began in an earlier file is taken alone, at its place.
    const std::size_t most = state->carrying ? line_length : spans;
    const bool all = size <= most;
    const std::size_t span = all ? size : most;
    // With -e, lines that match the run's are right: their shape need not be
    // checked (bench/README.md: the shape check is a fifth of the time).
    std::size_t trusted = 0;
    run_difference difference;
    if (state->settings->exact_order && !state->exact.differs) {
      const std::size_t whole = span / line_length * line_length;
      const std::size_t same = compare_with_run(&state->exact, data, whole);
      trusted = same / line_length;
      if (same < whole) difference = {same, state->exact.ended ? problem_kind::extra_record : problem_kind::differs};
    }
    const std::size_t skipped = trusted * line_length;
    shape_scan scan = scan_lines(data + skipped, span - skipped, state->record_length, at_end && all);
    scan.whole_lines += trusted;
    scan.fault_offset += skipped;
    take_lines(state, data, static_cast<std::int64_t>(scan.whole_lines), *place, difference);
    const std::size_t taken = scan.whole_lines * line_length;
    consume(input, taken);
    place->records += static_cast<std::int64_t>(scan.whole_lines);
    place->bytes += static_cast<std::int64_t>(taken) - state->added_cr * static_cast<std::int64_t>(scan.whole_lines);
    note_taken(state, taken, input->paths[input->current], place);
    if (scan.fault != line_fault::none) {
      scan.fault_offset -= taken;
      begin_bad_line(state, data + taken, scan, *place);
      continue;
    }
    if (all || scan.whole_lines == 0) return;
  }
}

// Checks the open file to the end of the file or of the range. A failure
// is reported in *failure alone.
file_end check_file(check_state* state, input_files* input, file_place* place, run_failure* failure) {
  for (;;) {
    input_error error;
    if (!read_more(input, &error)) {
      input_failure(error, failure);
      return file_end::failed;
    }
    const char* data = unread_bytes(*input);
    const std::size_t size = unread_size(*input);
    const bool at_end = input->file_ended;
    if (!state->length_known) {
      shape_scan scan;
      first_line first;
      if (!find_record_length(data, size, at_end, &first, &scan)) continue;
      if (scan.fault != line_fault::none && !first.blamed) {
        note_first_bad_line(state, data, scan, *place);
        return file_end::bad_line;
      }
      if (size == 0) return file_end::whole;
      if (!begin_records(state, first.record_length, failure)) return file_end::failed;
    }
    // A line may go on in the next file.
    const bool carries = at_end && state->may_carry && input->current + 1 < input->path_count;
    check_lines_at_hand(state, input, place, at_end && !carries);
    if (carries && !state->carrying) {
      state->carry_left = 0;
      state->carrying = state->in_bad_line || unread_size(*input) > 0;
    }
    if (carries && unread_size(*input) > 0 && !state->in_bad_line) {
      // Less than a line, which the next file's bytes complete.
      state->carry_size = unread_size(*input);
      std::memcpy(state->carry.items, unread_bytes(*input), state->carry_size);
      state->carry_left = static_cast<std::int64_t>(state->carry_size);
      return file_end::whole;
    }
    if (at_end && unread_size(*input) == 0) {
      if (!carries) end_bad_line(state, place);
      return file_end::whole;
    }
  }
}

// With -e, at the end of the stream: the records that the command line
// writes after the last line.
void note_missing_records(check_state* state, const file_place& last) {
  if (!run_goes_on(&state->exact)) return;
  check_result* result = state->result;
  result->same_records = false;
  check_problem problem;
  problem.kind = problem_kind::missing_records;
  problem.place = {last.file, last.records + 1, last.bytes};
  problem.stream_record = result->first_record + result->records;
  note_problem(&result->problem, &problem);
}

// The record length that the command line gives: recgen's, or -l.
std::size_t given_record_length(const check_settings& settings) {
  if (settings.has_command_line) return static_cast<std::size_t>(settings.recgen.record_length);
  return static_cast<std::size_t>(settings.record_length);
}

}  // namespace

int check_range(check_settings* settings, const stream_range& range, check_result* result, run_failure* failure) {
  const std::size_t given = range.record_length > 0 ? range.record_length : given_record_length(*settings);
  if (!prepare_result(*settings, given, range.first_record, result)) {
    failed_for_memory(failure, check_memory_message);
    return 1;
  }
  check_state state;
  state.settings = settings;
  state.result = result;
  if (given > 0 && !begin_records(&state, given, failure)) return 1;
  // A range that goes to the stream's end reads a line on into the next
  // file; one that ends before it ends at a line by the way it is cut.
  state.may_carry = range.size < 0 && !settings->files_end_lines && settings->file_count > 1;
  if (state.may_carry && !allocate(&state.carry, max_check_record_length + 2)) {
    failed_for_memory(failure, check_memory_message);
    return 1;
  }
  // With --part, the range's records are the part's, from its first on.
  const record_range part = checked_part(*settings);
  if (settings->exact_order && !prepare_exact_comparison(settings->recgen, part.first + range.first_record,
                                                         part.first + part.count, &state.exact, failure)) {
    return 1;
  }
  input_files input;
  state.added_cr = settings->lf_lines ? 1 : 0;
  if (!prepare_input_files(settings->files.items, settings->file_count, settings->read_bytes, &input,
                           settings->lf_lines)) {
    failed_for_memory(failure, check_memory_message);
    return 1;
  }
  input_error error;
  bool open = open_range(&input, range.first_file, range.first_byte, range.size, &error);
  file_place place;
  file_end end = file_end::whole;
  if (open && input.fd >= 0) {
    const std::int64_t records_before = given > 0 ? range.first_byte / static_cast<std::int64_t>(given + 2) : 0;
    place = {input.paths[input.current], records_before, range.first_byte};
    for (;;) {
      end = check_file(&state, &input, &place, failure);
      if (end != file_end::whole) break;
      open = open_next_file(&input, &error);
      if (!open) break;
      if (state.carry_size > 0) {
        std::memcpy(input.buffer.items, state.carry.items, state.carry_size);
        input.end = state.carry_size;
        state.carry_size = 0;
      }
      if (!state.carrying) place = {input.paths[input.current], 0, 0};
    }
  }
  result->rereadable = input.all_rereadable;
  close_input_files(&input);
  if (error.error != 0) {
    input_failure(error, failure);
    return 1;
  }
  if (end == file_end::failed) return 1;
  if (settings->check_order) {
    result->sorted = state.order.sorted;
    result->duplicates = state.order.duplicates;
  }
  if (end == file_end::bad_line || !settings->has_command_line) return 0;
  if (settings->exact_order) {
    if (range.size < 0) note_missing_records(&state, place);
    return 0;
  }
  std::int64_t first = 0;
  std::int64_t last = 0;
  expected_part(*settings, range, static_cast<std::size_t>(settings->recgen.record_length), &first, &last);
  // Split where the range's lines end, for the sum of the records at their
  // places.
  const std::int64_t placed = first + result->records < last ? first + result->records : last;
  line_checksum rest;
  if (!tally_run(settings->recgen, first, placed, &result->expected_records, &result->expected_prefix_checksum,
                 result->tallies.items, failure) ||
      !tally_run(settings->recgen, placed, last, &result->expected_records, &rest, result->tallies.items, failure)) {
    return 1;
  }
  result->expected_checksum = result->expected_prefix_checksum;
  add_checksum(&result->expected_checksum, rest);
  return 0;
}

namespace {

// With -e, where the input differs: its records checked again as a set,
// into the expected figures and tallies of *result, so that they can be
// named as without -e. A second read: the first, in order, keeps no
// tallies, which would slow the check of an intact file.
int check_as_set(check_settings* settings, check_result* result, run_failure* failure) {
  if (!result->rereadable || result->ended_in_bad_line) return 0;
  const bool exact_order = settings->exact_order;
  const bool check_order = settings->check_order;
  settings->exact_order = false;
  settings->check_order = false;
  check_result again;
  const int status = check_range(settings, stream_range{}, &again, failure);
  settings->exact_order = exact_order;
  settings->check_order = check_order;
  if (status != 0) return 1;
  result->set_checked = true;
  result->expected_records = again.expected_records;
  result->expected_checksum = again.expected_checksum;
  result->expected_prefix_checksum = again.expected_prefix_checksum;
  result->tallies = std::move(again.tallies);
  return 0;
}

}  // namespace

int check_input(check_settings* settings, check_result* result, record_names* names, run_failure* failure) {
  if (check_range(settings, stream_range{}, result, failure) != 0) return 1;
  if (settings->exact_order && !settings->has_part && !result->same_records &&
      check_as_set(settings, result, failure) != 0) {
    return 1;
  }
  finish_result(*settings, result);
  if (records_to_name(*settings, *result) && (name_records(settings, *result, names, failure) != 0 ||
                                              find_command_line_hints(*settings, *result, names, failure) != 0)) {
    return 1;
  }
  return result->problem.kind == problem_kind::none && result->same_records ? 0 : 2;
}
