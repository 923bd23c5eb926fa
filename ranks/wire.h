// ranks/wire.h: the one way values go into the bytes sent between ranks, and come back out: integers, texts and
// vectors of plain values, each read as the type it was written.
#ifndef RECGEN_RANKS_WIRE_H_
#define RECGEN_RANKS_WIRE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// Values are written in this machine's byte order and sizes: the ranks of
// a run are one program on machines of one kind. A text or a vector is
// its count (64 bits) and then its items.
struct wire_writer {
  std::string bytes;
};

// An integer, a bool or an enumeration.
template <typename T>
void put_value(wire_writer* writer, T value) {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a value on the wire is an integer");
  writer->bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// items[0, count) of a type that is copied as its bytes.
template <typename T>
void put_items(wire_writer* writer, const T* items, std::size_t count) {
  static_assert(std::is_trivially_copyable_v<T>, "the items on the wire are plain values");
  put_value(writer, static_cast<std::uint64_t>(count));
  if (count > 0) writer->bytes.append(reinterpret_cast<const char*>(items), count * sizeof(T));
}

inline void put_text(wire_writer* writer, const char* text, std::size_t size) { put_items(writer, text, size); }
inline void put_text(wire_writer* writer, const std::string& text) { put_text(writer, text.data(), text.size()); }

// Reads the bytes in the order they were put. A read that finds too few
// bytes, or a value out of its range, fails, and so does every later one:
// `good` tells whether everything read so far was whole.
struct wire_reader {
  const char* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  bool good = true;
};

inline wire_reader read_wire(const std::string& bytes) { return wire_reader{bytes.data(), bytes.size()}; }

// True when everything was read whole, and nothing is left.
inline bool read_to_end(const wire_reader& reader) { return reader.good && reader.at == reader.size; }

inline bool wire_left(const wire_reader& reader) { return reader.good && reader.at < reader.size; }

// The next value, or T{} once the reader has failed.
template <typename T>
T take_value(wire_reader* reader) {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a value on the wire is an integer");
  T value{};
  if (!reader->good || reader->size - reader->at < sizeof value) {
    reader->good = false;
    return T{};
  }
  std::memcpy(&value, reader->data + reader->at, sizeof value);
  reader->at += sizeof value;
  return value;
}

inline bool take_bool(wire_reader* reader) {
  const auto value = take_value<std::uint8_t>(reader);
  if (value > 1) reader->good = false;
  return value == 1;
}
inline void put_bool(wire_writer* writer, bool value) { put_value(writer, static_cast<std::uint8_t>(value ? 1 : 0)); }

// The next vector's items where they lie in the bytes, read in place: its
// count in *count and the start of its bytes, or nullptr (count 0) once
// the reader has failed. Lets a reader copy them into memory of its own.
template <typename T>
const char* take_items_in_place(wire_reader* reader, std::size_t* count) {
  *count = 0;
  const auto items = take_value<std::uint64_t>(reader);
  if (!reader->good || (reader->size - reader->at) / sizeof(T) < items) {
    reader->good = false;
    return nullptr;
  }
  const char* start = reader->data + reader->at;
  *count = static_cast<std::size_t>(items);
  reader->at += *count * sizeof(T);
  return start;
}

// The next vector into *into. False once the reader has failed.
template <typename T>
bool take_items(wire_reader* reader, std::vector<T>* into) {
  static_assert(std::is_trivially_copyable_v<T>, "the items on the wire are plain values");
  std::size_t count = 0;
  const char* start = take_items_in_place<T>(reader, &count);
  into->resize(count);
  if (count > 0) std::memcpy(into->data(), start, count * sizeof(T));
  return reader->good;
}

inline bool take_text(wire_reader* reader, std::string* text) {
  std::size_t size = 0;
  const char* start = take_items_in_place<char>(reader, &size);
  text->assign(start == nullptr ? "" : start, size);
  return reader->good;
}

#endif  // RECGEN_RANKS_WIRE_H_
