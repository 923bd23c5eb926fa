// many_readers/result_packing.cc: what one reader found, on the wire for another reader of the same run.
#include "many_readers/result_packing.h"

#include <cstring>

#include "ranks/wire.h"

namespace {

// A text into *text, allocated to its size (no memory: the read fails).
bool take_text(wire_reader* reader, heap_array<char>* text) {
  std::size_t size = 0;
  const char* start = take_items_in_place<char>(reader, &size);
  if (!reader->good) return false;
  if (size == 0) {
    *text = heap_array<char>{};
    return true;
  }
  if (!allocate(text, size)) return reader->good = false;
  std::memcpy(text->items, start, size);
  return true;
}

// Compares pointers, not names: `file` must be the very pointer held in the settings, and an equal
// name stored elsewhere gives -1.
std::int32_t file_index(const check_settings& settings, const char* file) {
  for (int i = 0; i < settings.file_count; ++i) {
    if (settings.files[static_cast<std::size_t>(i)] == file) return i;
  }
  return -1;
}

// An index outside the list, -1 included, becomes an empty name without failing the reader.
// Otherwise the pointer is the one in the receiver's own settings.
const char* file_of(const check_settings& settings, std::int32_t index) {
  return index >= 0 && index < settings.file_count ? settings.files[static_cast<std::size_t>(index)] : "";
}

void put_place(wire_writer* bytes, const check_settings& settings, const line_place& place) {
  put_value(bytes, file_index(settings, place.file));
  put_value(bytes, place.record);
  put_value(bytes, place.byte);
}

line_place take_place(wire_reader* reader, const check_settings& settings) {
  line_place place;
  place.file = file_of(settings, take_value<std::int32_t>(reader));
  place.record = take_value<std::int64_t>(reader);
  place.byte = take_value<std::int64_t>(reader);
  return place;
}

void put_checksum(wire_writer* bytes, const line_checksum& sum) {
  put_value(bytes, sum.high);
  put_value(bytes, sum.low);
}

line_checksum take_checksum(wire_reader* reader) {
  line_checksum sum;
  sum.high = take_value<std::uint64_t>(reader);
  sum.low = take_value<std::uint64_t>(reader);
  return sum;
}

void put_problem(wire_writer* bytes, const check_settings& settings, const check_problem& problem) {
  put_value(bytes, static_cast<std::uint8_t>(problem.kind));
  put_value(bytes, static_cast<std::uint8_t>(problem.fault));
  put_value(bytes, problem.line_end);
  put_value(bytes, problem.character);
  put_value(bytes, problem.column);
  put_place(bytes, settings, problem.place);
  put_value(bytes, problem.stream_record);
  put_place(bytes, settings, problem.previous);
  put_text(bytes, problem.line.items, problem.line.size);
  put_text(bytes, problem.previous_line.items, problem.previous_line.size);
}

void take_problem(wire_reader* reader, const check_settings& settings, check_problem* problem) {
  problem->kind = static_cast<problem_kind>(take_value<std::uint8_t>(reader));
  problem->fault = static_cast<line_fault>(take_value<std::uint8_t>(reader));
  problem->line_end = take_value<std::int64_t>(reader);
  problem->character = take_value<char>(reader);
  problem->column = take_value<std::int64_t>(reader);
  problem->place = take_place(reader, settings);
  problem->stream_record = take_value<std::int64_t>(reader);
  problem->previous = take_place(reader, settings);
  take_text(reader, &problem->line);
  take_text(reader, &problem->previous_line);
  if (problem->kind > problem_kind::missing_records || problem->fault > line_fault::bad_character) reader->good = false;
}

}  // namespace

void put_result(wire_writer* bytes, const check_settings& settings, const check_result& result) {
  put_value(bytes, result.first_record);
  put_value(bytes, result.records);
  put_value(bytes, result.record_length);
  put_value(bytes, result.bytes);
  put_checksum(bytes, result.checksum);
  put_bool(bytes, result.ended_in_bad_line);
  put_bool(bytes, result.sorted);
  put_value(bytes, result.duplicates);
  put_place(bytes, settings, result.first_place);
  put_place(bytes, settings, result.last_place);
  const std::size_t line_size = settings.check_order ? static_cast<std::size_t>(result.record_length) : 0;
  put_text(bytes, result.first_line.items, line_size);
  put_text(bytes, result.last_line.items, line_size);
  put_bool(bytes, result.same_records);
  put_value(bytes, result.expected_records);
  put_checksum(bytes, result.expected_checksum);
  put_checksum(bytes, result.expected_prefix_checksum);
  put_value(bytes, result.bad_lines);
  put_bool(bytes, result.rereadable);
  put_problem(bytes, settings, result.problem);
}

bool take_result(wire_reader* reader, const check_settings& settings, check_result* result) {
  *result = check_result{};
  result->first_record = take_value<std::int64_t>(reader);
  result->records = take_value<std::int64_t>(reader);
  result->record_length = take_value<std::int64_t>(reader);
  result->bytes = take_value<std::int64_t>(reader);
  result->checksum = take_checksum(reader);
  result->ended_in_bad_line = take_bool(reader);
  result->sorted = take_bool(reader);
  result->duplicates = take_value<std::int64_t>(reader);
  result->first_place = take_place(reader, settings);
  result->last_place = take_place(reader, settings);
  take_text(reader, &result->first_line);
  take_text(reader, &result->last_line);
  result->same_records = take_bool(reader);
  result->expected_records = take_value<std::int64_t>(reader);
  result->expected_checksum = take_checksum(reader);
  result->expected_prefix_checksum = take_checksum(reader);
  result->bad_lines = take_value<std::int64_t>(reader);
  result->rereadable = take_bool(reader);
  take_problem(reader, settings, &result->problem);
  return reader->good;
}

std::string pack_result(const check_settings& settings, const check_result& result) {
  wire_writer bytes;
  put_result(&bytes, settings, result);
  return bytes.bytes;
}

bool unpack_result(const check_settings& settings, const std::string& bytes, check_result* result) {
  wire_reader reader = read_wire(bytes);
  return take_result(&reader, settings, result) && read_to_end(reader);
}

std::string pack_found_names(const check_settings& settings, const record_names& names, const bool* found) {
  wire_writer bytes;
  for (int k = 0; k < names.foreign_named; ++k) {
    if (!found[k]) continue;
    const named_text& named = names.foreign[k];
    put_value(&bytes, static_cast<std::int32_t>(k));
    put_place(&bytes, settings, named.place);
    put_text(&bytes, names.texts.items + named.text, names.record_length);
  }
  return bytes.bytes;
}

bool unpack_found_names(const check_settings& settings, const std::string& bytes, record_names* names) {
  wire_reader reader = read_wire(bytes);
  while (wire_left(reader)) {
    const auto k = take_value<std::int32_t>(&reader);
    const line_place place = take_place(&reader, settings);
    std::size_t size = 0;
    const char* text = take_items_in_place<char>(&reader, &size);
    if (!reader.good || k < 0 || k >= names->foreign_named || size != names->record_length) return false;
    named_text& named = names->foreign[k];
    named.place = place;
    std::memcpy(names->texts.items + named.text, text, size);
  }
  return reader.good;
}

std::string failure_text(const run_failure& failure) {
  const char* insertions[] = {failure.argument, failure.detail};
  std::string text;
  const char* rest = failure.message;
  int inserted = 0;
  // The search resumes after each mark in the message, so a "%s" inside an inserted text is left
  // alone: "%s: %s" with "a" and "b" gives "a: b".
  for (const char* mark; inserted < 2 && (mark = std::strstr(rest, "%s")) != nullptr; rest = mark + 2) {
    text.append(rest, static_cast<std::size_t>(mark - rest));
    text += insertions[inserted++];
  }
  return text + rest;
}
