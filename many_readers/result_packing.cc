// many_readers/result_packing.cc: what one reader found, as bytes that another reader of the same run reads back.
#include "many_readers/result_packing.h"

#include <cstring>

namespace {

template <typename T>
void put(std::string* bytes, const T& value) {
  bytes->append(reinterpret_cast<const char*>(&value), sizeof value);
}

void put_text(std::string* bytes, const char* text, std::size_t size) {
  put(bytes, static_cast<std::uint64_t>(size));
  bytes->append(text, size);
}

// Reads the packed bytes in the order they were put; once they run out
// every read fails.
struct byte_reader {
  const std::string* bytes = nullptr;
  std::size_t at = 0;
  bool good = true;
};

template <typename T>
T take(byte_reader* reader) {
  T value{};
  if (!reader->good || reader->bytes->size() - reader->at < sizeof value) {
    reader->good = false;
    return value;
  }
  std::memcpy(&value, reader->bytes->data() + reader->at, sizeof value);
  reader->at += sizeof value;
  return value;
}

// A text put by put_text, into *text (allocated to its size).
bool take_text(byte_reader* reader, heap_array<char>* text) {
  const auto size = take<std::uint64_t>(reader);
  if (!reader->good || reader->bytes->size() - reader->at < size) return reader->good = false;
  if (size == 0) {
    *text = heap_array<char>{};
    return true;
  }
  if (!allocate(text, static_cast<std::size_t>(size))) return reader->good = false;
  std::memcpy(text->items, reader->bytes->data() + reader->at, static_cast<std::size_t>(size));
  reader->at += static_cast<std::size_t>(size);
  return true;
}

std::int32_t file_index(const check_settings& settings, const char* file) {
  for (int i = 0; i < settings.file_count; ++i) {
    if (settings.files[static_cast<std::size_t>(i)] == file) return i;
  }
  return -1;
}

const char* file_of(const check_settings& settings, std::int32_t index) {
  return index >= 0 && index < settings.file_count ? settings.files[static_cast<std::size_t>(index)] : "";
}

void put_place(std::string* bytes, const check_settings& settings, const line_place& place) {
  put(bytes, file_index(settings, place.file));
  put(bytes, place.record);
  put(bytes, place.byte);
}

line_place take_place(byte_reader* reader, const check_settings& settings) {
  line_place place;
  place.file = file_of(settings, take<std::int32_t>(reader));
  place.record = take<std::int64_t>(reader);
  place.byte = take<std::int64_t>(reader);
  return place;
}

void put_checksum(std::string* bytes, const line_checksum& sum) {
  put(bytes, sum.high);
  put(bytes, sum.low);
}

line_checksum take_checksum(byte_reader* reader) {
  line_checksum sum;
  sum.high = take<std::uint64_t>(reader);
  sum.low = take<std::uint64_t>(reader);
  return sum;
}

void put_problem(std::string* bytes, const check_settings& settings, const check_problem& problem) {
  put(bytes, static_cast<std::uint8_t>(problem.kind));
  put(bytes, static_cast<std::uint8_t>(problem.fault));
  put(bytes, problem.line_end);
  put(bytes, problem.character);
  put(bytes, problem.column);
  put_place(bytes, settings, problem.place);
  put(bytes, problem.stream_record);
  put_place(bytes, settings, problem.previous);
  put_text(bytes, problem.line.items, problem.line.size);
  put_text(bytes, problem.previous_line.items, problem.previous_line.size);
}

void take_problem(byte_reader* reader, const check_settings& settings, check_problem* problem) {
  problem->kind = static_cast<problem_kind>(take<std::uint8_t>(reader));
  problem->fault = static_cast<line_fault>(take<std::uint8_t>(reader));
  problem->line_end = take<std::int64_t>(reader);
  problem->character = take<char>(reader);
  problem->column = take<std::int64_t>(reader);
  problem->place = take_place(reader, settings);
  problem->stream_record = take<std::int64_t>(reader);
  problem->previous = take_place(reader, settings);
  take_text(reader, &problem->line);
  take_text(reader, &problem->previous_line);
  if (problem->kind > problem_kind::missing_records || problem->fault > line_fault::bad_character) reader->good = false;
}

}  // namespace

std::string pack_result(const check_settings& settings, const check_result& result) {
  std::string bytes;
  put(&bytes, result.first_record);
  put(&bytes, result.records);
  put(&bytes, result.record_length);
  put(&bytes, result.bytes);
  put_checksum(&bytes, result.checksum);
  put(&bytes, static_cast<std::uint8_t>(result.ended_in_bad_line));
  put(&bytes, static_cast<std::uint8_t>(result.sorted));
  put(&bytes, result.duplicates);
  put_place(&bytes, settings, result.first_place);
  put_place(&bytes, settings, result.last_place);
  const std::size_t line_size = settings.check_order ? static_cast<std::size_t>(result.record_length) : 0;
  put_text(&bytes, result.first_line.items, line_size);
  put_text(&bytes, result.last_line.items, line_size);
  put(&bytes, static_cast<std::uint8_t>(result.same_records));
  put(&bytes, result.expected_records);
  put_checksum(&bytes, result.expected_checksum);
  put_checksum(&bytes, result.expected_prefix_checksum);
  put(&bytes, result.bad_lines);
  put(&bytes, static_cast<std::uint8_t>(result.rereadable));
  put_problem(&bytes, settings, result.problem);
  return bytes;
}

bool unpack_result(const check_settings& settings, const std::string& bytes, check_result* result) {
  byte_reader reader{&bytes};
  *result = check_result{};
  result->first_record = take<std::int64_t>(&reader);
  result->records = take<std::int64_t>(&reader);
  result->record_length = take<std::int64_t>(&reader);
  result->bytes = take<std::int64_t>(&reader);
  result->checksum = take_checksum(&reader);
  result->ended_in_bad_line = take<std::uint8_t>(&reader) != 0;
  result->sorted = take<std::uint8_t>(&reader) != 0;
  result->duplicates = take<std::int64_t>(&reader);
  result->first_place = take_place(&reader, settings);
  result->last_place = take_place(&reader, settings);
  take_text(&reader, &result->first_line);
  take_text(&reader, &result->last_line);
  result->same_records = take<std::uint8_t>(&reader) != 0;
  result->expected_records = take<std::int64_t>(&reader);
  result->expected_checksum = take_checksum(&reader);
  result->expected_prefix_checksum = take_checksum(&reader);
  result->bad_lines = take<std::int64_t>(&reader);
  result->rereadable = take<std::uint8_t>(&reader) != 0;
  take_problem(&reader, settings, &result->problem);
  return reader.good && reader.at == bytes.size();
}

std::string pack_found_names(const check_settings& settings, const record_names& names, const bool* found) {
  std::string bytes;
  for (int k = 0; k < names.foreign_named; ++k) {
    if (!found[k]) continue;
    const named_text& named = names.foreign[k];
    put(&bytes, static_cast<std::int32_t>(k));
    put_place(&bytes, settings, named.place);
    bytes.append(names.texts.items + named.text, names.record_length);
  }
  return bytes;
}

bool unpack_found_names(const check_settings& settings, const std::string& bytes, record_names* names) {
  byte_reader reader{&bytes};
  while (reader.good && reader.at < bytes.size()) {
    const auto k = take<std::int32_t>(&reader);
    const line_place place = take_place(&reader, settings);
    if (!reader.good || k < 0 || k >= names->foreign_named || bytes.size() - reader.at < names->record_length) {
      return false;
    }
    named_text& named = names->foreign[k];
    named.place = place;
    std::memcpy(names->texts.items + named.text, bytes.data() + reader.at, names->record_length);
    reader.at += names->record_length;
  }
  return reader.good;
}

std::string failure_text(const run_failure& failure) {
  const char* insertions[] = {failure.argument, failure.detail};
  std::string text;
  const char* rest = failure.message;
  int inserted = 0;
  for (const char* mark; inserted < 2 && (mark = std::strstr(rest, "%s")) != nullptr; rest = mark + 2) {
    text.append(rest, static_cast<std::size_t>(mark - rest));
    text += insertions[inserted++];
  }
  return text + rest;
}
