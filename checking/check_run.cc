// checking/check_run.cc: one check of the input against everything the command line asks.
#include "checking/check_run.h"

#include "checking/check_command_line.h"
#include "checking/expected_records.h"
#include "checking/input_files.h"
#include "checking/record_order.h"
#include "generation/system_io.h"

namespace {

// Lines are checked, hashed and compared this many bytes at a time, so
// that each pass finds them in a near cache.
constexpr std::size_t span_bytes = std::size_t{64} << 10;

struct check_state {
  check_settings* settings = nullptr;
  check_result* result = nullptr;
  std::size_t record_length = 0;
  bool length_known = false;
  order_check order;
  exact_comparison exact;
};

// Where the open file stands: its name and the records and bytes taken.
struct file_place {
  const char* file = "";
  std::int64_t records = 0;
  std::int64_t bytes = 0;
};

void note_problem(check_result* result, const check_problem& problem) {
  if (result->problem.kind == problem_kind::none) result->problem = problem;
}

bool begin_records(check_state* state, std::size_t record_length, run_failure* failure) {
  state->record_length = record_length;
  state->length_known = true;
  state->result->record_length = static_cast<std::int64_t>(record_length);
  if (!state->settings->check_order) return true;
  if (!fit_keys(state->settings, static_cast<int>(record_length), failure)) return false;
  if (!prepare_order_check(state->settings->keys.items, state->settings->key_count, record_length, &state->order)) {
    return failed_for_memory(failure, "reccheck: Insufficient memory!\n");
  }
  return true;
}

// A difference from the run found in the bytes at hand, at `offset`.
struct run_difference {
  std::size_t offset = static_cast<std::size_t>(-1);  // none
  problem_kind kind = problem_kind::none;
};

// Takes `count` right lines from `lines`, which stand at `place` in their
// file, with the difference from the run among them, if any.
void take_lines(check_state* state, const char* lines, std::int64_t count, const file_place& place,
                const run_difference& difference) {
  if (count == 0) return;
  check_result* result = state->result;
  const std::size_t line_length = state->record_length + 2;
  const std::size_t size = static_cast<std::size_t>(count) * line_length;
  add_line_hashes(lines, line_length, count, &result->checksum);
  result->records += count;
  result->bytes += static_cast<std::int64_t>(size);

  problem_kind kind = problem_kind::none;
  std::size_t at = size;
  if (state->settings->check_order) {
    const std::int64_t first = follow_order(&state->order, lines, count);
    if (first >= 0) {
      kind = problem_kind::out_of_order;
      at = static_cast<std::size_t>(first) * line_length;
    }
  }
  if (difference.offset < size) {
    result->same_records = false;
    if (difference.offset / line_length <= at / line_length) {
      kind = difference.kind;
      at = difference.offset;
    }
  }
  if (kind != problem_kind::none) {
    check_problem problem;
    problem.kind = kind;
    problem.file = place.file;
    problem.record = place.records + static_cast<std::int64_t>(at / line_length) + 1;
    problem.byte = place.bytes + static_cast<std::int64_t>(at);
    note_problem(result, problem);
  }
}

void note_bad_line(check_result* result, const shape_scan& scan, const file_place& place) {
  check_problem problem;
  problem.kind = problem_kind::bad_line;
  problem.fault = scan.fault;
  problem.line_end = static_cast<std::int64_t>(scan.line_end);
  problem.file = place.file;
  problem.record = place.records + static_cast<std::int64_t>(scan.whole_lines) + 1;
  problem.byte = place.bytes + static_cast<std::int64_t>(scan.fault_offset);
  note_problem(result, problem);
  result->same_records = false;
}

// Checks the whole lines at hand, a span of them at a time. False at a bad line.
bool check_lines_at_hand(check_state* state, input_files* input, file_place* place, bool at_end) {
  const std::size_t line_length = state->record_length + 2;
  const std::size_t most = span_bytes > 2 * line_length ? span_bytes : 2 * line_length;
  for (;;) {
    const char* data = unread_bytes(*input);
    const std::size_t size = unread_size(*input);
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
    if (scan.fault != line_fault::none) {
      note_bad_line(state->result, scan, *place);
      return false;
    }
    const std::size_t taken = scan.whole_lines * line_length;
    consume(input, taken);
    place->records += static_cast<std::int64_t>(scan.whole_lines);
    place->bytes += static_cast<std::int64_t>(taken);
    if (all || scan.whole_lines == 0) return true;
  }
}

// Checks the open file to its end. False when it ends in a bad line, which
// ends the check; *failure is set when the check cannot go on at all.
bool check_file(check_state* state, input_files* input, file_place* place, input_error* error, run_failure* failure,
                bool* cannot_go_on) {
  for (;;) {
    if (!read_more(input, error)) {
      *cannot_go_on = true;
      return false;
    }
    const char* data = unread_bytes(*input);
    const std::size_t size = unread_size(*input);
    const bool at_end = input->file_ended;
    if (!state->length_known) {
      shape_scan first;
      std::size_t length = 0;
      if (!find_record_length(data, size, at_end, &length, &first)) continue;
      if (first.fault != line_fault::none) {
        note_bad_line(state->result, first, *place);
        return false;
      }
      if (size == 0) return true;
      if (!begin_records(state, length, failure)) {
        *cannot_go_on = true;
        return false;
      }
    }
    if (!check_lines_at_hand(state, input, place, at_end)) return false;
    if (at_end && unread_size(*input) == 0) return true;
  }
}

void compare_counts_and_sums(check_state* state, const file_place& last, bool* memory_ran_out, run_failure* failure) {
  check_result* result = state->result;
  const check_settings& settings = *state->settings;
  if (settings.exact_order) {
    if (run_goes_on(&state->exact)) {
      result->same_records = false;
      check_problem problem;
      problem.kind = problem_kind::missing_records;
      problem.file = last.file;
      problem.record = last.records + 1;
      problem.byte = last.bytes;
      note_problem(result, problem);
    }
    return;
  }
  std::int64_t records = 0;
  if (!sum_run(settings.recgen, &records, &result->expected_checksum, failure)) {
    *memory_ran_out = true;
    return;
  }
  result->same_records = records == result->records && result->expected_checksum == result->checksum;
  if (!result->same_records) {
    check_problem problem;
    problem.kind = problem_kind::different_records;
    note_problem(result, problem);
  }
}

}  // namespace

int check_input(check_settings* settings, check_result* result, run_failure* failure) {
  *result = check_result{};
  check_state state;
  state.settings = settings;
  state.result = result;
  if (settings->has_command_line) result->expected_records = settings->recgen.record_count;
  if (settings->has_command_line &&
      !begin_records(&state, static_cast<std::size_t>(settings->recgen.record_length), failure)) {
    return 1;
  }
  if (settings->exact_order && !prepare_exact_comparison(settings->recgen, &state.exact, failure)) return 1;
  input_files input;
  if (!prepare_input_files(settings->files.items, settings->file_count, settings->read_bytes, &input)) {
    failed_for_memory(failure, "reccheck: Insufficient memory!\n");
    return 1;
  }

  input_error error;
  file_place place;
  bool whole = true;
  bool cannot_go_on = false;
  while (whole && open_next_file(&input, &error)) {
    place = {input.paths[input.current], 0, 0};
    whole = check_file(&state, &input, &place, &error, failure, &cannot_go_on);
  }
  close_input_files(&input);
  if (error.error != 0) {
    failed(failure, 1, "reccheck: %s: %s\n", input_name(error.path), system_error_text(error.error));
    return 1;
  }
  if (cannot_go_on) return 1;
  if (whole && settings->has_command_line) {
    bool memory_ran_out = false;
    compare_counts_and_sums(&state, place, &memory_ran_out, failure);
    if (memory_ran_out) return 1;
  }
  if (settings->check_order) {
    result->sorted = state.order.sorted;
    result->duplicates = state.order.duplicates;
  }
  return result->problem.kind == problem_kind::none ? 0 : 2;
}
