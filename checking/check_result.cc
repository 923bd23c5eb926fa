// checking/check_result.cc: what a check of the stream, or of one range of it, found; two adjacent ones merged.
#include "checking/check_result.h"

#include <cstring>
#include <utility>

#include "checking/record_order.h"

namespace {

// Both numbers count records from 0 over the whole stream, so a range starting at record 500 has
// its problem at the edge only when that problem's stream_record is 500.
bool is_at_first_line(const check_result& result, const check_problem& problem) {
  return problem.kind != problem_kind::none && problem.stream_record == result.first_record;
}

// Has to run last in a merge: it raises the earlier record count, which merge_results still tests
// for zero when it takes over the first line.
void add_figures(check_result* earlier, const check_result& later) {
  earlier->records += later.records;
  earlier->bytes += later.bytes;
  add_checksum(&earlier->checksum, later.checksum);
  // A length of 0 means not yet known, so the first known one stays.
  if (earlier->record_length == 0) earlier->record_length = later.record_length;
  earlier->duplicates += later.duplicates;
  earlier->sorted = earlier->sorted && later.sorted;
  earlier->same_records = earlier->same_records && later.same_records;
  earlier->expected_records += later.expected_records;
  add_checksum(&earlier->expected_checksum, later.expected_checksum);
  add_checksum(&earlier->expected_prefix_checksum, later.expected_prefix_checksum);
  for (std::size_t i = 0; i < earlier->tallies.size && i < later.tallies.size; ++i) {
    earlier->tallies[i] += later.tallies[i];
  }
  earlier->rereadable = earlier->rereadable && later.rereadable;
  // note_bad_line also counts each note it is given, so only the unnamed rest is added afterwards.
  // With 8 bad lines earlier and 12 later, 10 of them named, the loop names 2 more and counts up
  // to 18, and the next line adds 12 - 10 to make 20.
  for (int i = 0; i < later.bad_named; ++i) note_bad_line(earlier, later.bad[i]);
  earlier->bad_lines += later.bad_lines - later.bad_named;
  earlier->ended_in_bad_line = later.ended_in_bad_line;
}

// The problem at the edge: the later range's first record sorts before the
// earlier range's last.
void note_order_at_edge(check_result* earlier, const check_result& later, check_problem* edge) {
  const std::size_t length = static_cast<std::size_t>(later.record_length);
  edge->kind = problem_kind::out_of_order;
  edge->place = later.first_place;
  edge->stream_record = later.first_record;
  edge->previous = earlier->last_place;
  // The kind and the places are set by now, so the problem still stands when there is no memory
  // for the lines.
  if (!allocate(&edge->line, length) || !allocate(&edge->previous_line, length)) return;
  std::memcpy(edge->line.items, later.first_line.items, length);
  std::memcpy(edge->previous_line.items, earlier->last_line.items, length);
}

}  // namespace

bool prepare_result(const check_settings& settings, std::size_t record_length, std::int64_t first_record,
                    check_result* result) {
  *result = check_result{};
  result->first_record = first_record;
  result->record_length = static_cast<std::int64_t>(record_length);
  // Sized for the longest record, since the record length may still be 0 here.
  if (settings.check_order && (!allocate(&result->first_line, max_check_record_length) ||
                               !allocate(&result->last_line, max_check_record_length))) {
    return false;
  }
  return !settings.has_command_line || settings.exact_order || allocate(&result->tallies, bucket_count);
}

void note_bad_line(check_result* result, const bad_line_note& note) {
  // Past the limit a bad line is counted but not named, so bad_named never exceeds bad_lines.
  if (result->bad_named < most_bad_lines_named) result->bad[result->bad_named++] = note;
  ++result->bad_lines;
}

// A candidate that is taken is moved from, its lines included; one that comes second is left as it
// was. The order of calls thus decides which problem wins.
void note_problem(check_problem* problem, check_problem* candidate) {
  if (problem->kind == problem_kind::none) *problem = std::move(*candidate);
}

void merge_results(const check_settings& settings, check_result* earlier, check_result* later) {
  if (earlier->ended_in_bad_line) return;
  check_problem edge;
  // The edge lines are filled only in a range that has records, so an empty range on either side
  // has no order to compare.
  if (settings.check_order && earlier->records > 0 && later->records > 0) {
    order_check order;
    order.keys = settings.keys.items;
    order.key_count = settings.key_count;
    order.record_length = static_cast<std::size_t>(later->record_length);
    const int sign = compare_keys(order, earlier->last_line.items, later->first_line.items);
    // Each range counted only the duplicates within itself; this pair lies across the edge.
    if (sign == 0) ++earlier->duplicates;
    if (sign > 0) {
      earlier->sorted = false;
      note_order_at_edge(earlier, *later, &edge);
    }
  }
  // A difference from the command line's bytes in the same record comes
  // first, as within a range.
  const bool later_first =
      is_at_first_line(*later, later->problem) &&
      (later->problem.kind == problem_kind::differs || later->problem.kind == problem_kind::extra_record);
  // These three calls go by precedence. Once one has set the problem, the later ones change
  // nothing.
  if (later_first) note_problem(&earlier->problem, &later->problem);
  note_problem(&earlier->problem, &edge);
  note_problem(&earlier->problem, &later->problem);
  if (later->records > 0) {
    const std::size_t length = static_cast<std::size_t>(later->record_length);
    // An empty earlier range takes its start from the later one, so that a further merge still
    // finds the right first line.
    if (earlier->records == 0) {
      earlier->first_place = later->first_place;
      if (settings.check_order) std::memcpy(earlier->first_line.items, later->first_line.items, length);
    }
    earlier->last_place = later->last_place;
    // Overwrites the line that the edge comparison and note_order_at_edge read, so it must follow
    // them.
    if (settings.check_order) std::memcpy(earlier->last_line.items, later->last_line.items, length);
  }
  add_figures(earlier, *later);
}

void finish_result(const check_settings& settings, check_result* result) {
  if (result->ended_in_bad_line || result->bad_lines > 0) result->same_records = false;
  if (!settings.has_command_line || result->ended_in_bad_line) return;
  // Without the second read as a set there are no expected figures to compare with, and
  // same_records stays as the comparison in order left it.
  if (settings.exact_order && !result->set_checked) return;
  // A line cut by the file's end is no more than the end coming early.
  const bool cut_at_end = result->bad_lines == 1 && result->bad[0].fault == line_fault::unfinished &&
                          result->bad[0].stream_record == result->first_record + result->records;
  // Not with --parts, whose list of the parts to write again rests on the
  // records named.
  result->ends_early = !settings.files_end_lines && (result->bad_lines == 0 || cut_at_end) && result->records > 0 &&
                       result->records < result->expected_records &&
                       result->checksum == result->expected_prefix_checksum;
  // Equal counts and checksums don't show equal order, so with -e they must not overrule
  // same_records.
  if (settings.exact_order) return;
  result->same_records = result->bad_lines == 0 && result->records == result->expected_records &&
                         result->checksum == result->expected_checksum;
}

// same_records can be false for bad lines or order alone; when count and checksum still agree,
// there is no record to name.
bool records_to_name(const check_settings& settings, const check_result& result) {
  return settings.has_command_line && (!settings.exact_order || result.set_checked) && !result.ended_in_bad_line &&
         !result.same_records && !result.ends_early && result.tallies.size > 0 &&
         (result.records != result.expected_records || result.checksum != result.expected_checksum);
}
