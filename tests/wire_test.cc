// tests/wire_test.cc: values on the wire between ranks come back as they were put, and short or bad bytes fail the
// read, never reading past them.
#include "ranks/wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

struct plain_pair {
  std::uint64_t hash = 0;
  std::int64_t record = 0;
};

void put_integers(wire_writer* w) {
  put_value(w, std::numeric_limits<std::int64_t>::min());
  put_value(w, std::numeric_limits<std::uint64_t>::max());
  put_value(w, std::int32_t{-1});
  put_value(w, std::uint8_t{255});
  put_value(w, 'x');
}

bool take_integers(wire_reader* r) {
  const bool first = take_value<std::int64_t>(r) == std::numeric_limits<std::int64_t>::min();
  const bool second = take_value<std::uint64_t>(r) == std::numeric_limits<std::uint64_t>::max();
  const bool third = take_value<std::int32_t>(r) == -1;
  const bool fourth = take_value<std::uint8_t>(r) == 255;
  return first && second && third && fourth && take_value<char>(r) == 'x';
}

void put_bools(wire_writer* w) {
  put_bool(w, true);
  put_bool(w, false);
}

bool take_bools(wire_reader* r) {
  const bool first = take_bool(r);
  return first && !take_bool(r);
}

const std::string odd_text("a\0b\r\n", 5);

void put_texts(wire_writer* w) {
  put_text(w, std::string());
  put_text(w, odd_text);
  put_text(w, "host");
}

bool take_texts(wire_reader* r) {
  std::string a = "left";
  std::string b;
  std::string c;
  const bool read = take_text(r, &a) && take_text(r, &b) && take_text(r, &c);
  return read && a.empty() && b == odd_text && c == "host";
}

void put_vectors(wire_writer* w) {
  const std::vector<std::uint32_t> none;
  const std::vector<plain_pair> pairs = {{1, -2}, {~std::uint64_t{0}, 7}};
  put_items(w, none.data(), none.size());
  put_items(w, pairs.data(), pairs.size());
}

bool take_vectors(wire_reader* r) {
  std::vector<std::uint32_t> none = {9};
  std::vector<plain_pair> pairs;
  const bool read = take_items(r, &none) && take_items(r, &pairs);
  return read && none.empty() && pairs.size() == 2 && pairs[0].hash == 1 && pairs[0].record == -2 &&
         pairs[1].hash == ~std::uint64_t{0} && pairs[1].record == 7;
}

// One message of every kind of value, put and taken in the same order.
struct wire_case {
  const char* name;
  void (*put)(wire_writer*);
  bool (*take_and_compare)(wire_reader*);  // true when the values came back
};

const wire_case wire_cases[] = {
    {"integers at their limits", put_integers, take_integers},
    {"bools", put_bools, take_bools},
    {"texts, empty, with NUL and line ends", put_texts, take_texts},
    {"vectors of plain values, empty and not", put_vectors, take_vectors},
};

}  // namespace

TEST(Wire, ValuesComeBackAsTheyWerePut) {
  for (const wire_case& c : wire_cases) {
    SCOPED_TRACE(c.name);
    wire_writer writer;
    c.put(&writer);
    wire_reader reader = read_wire(writer.bytes);
    EXPECT_TRUE(c.take_and_compare(&reader));
    EXPECT_TRUE(read_to_end(reader));
  }
}

// Every message cut short at every byte fails, however it is cut, and
// one byte more is left over.
TEST(Wire, ShortOrLongBytesFailTheRead) {
  for (const wire_case& c : wire_cases) {
    SCOPED_TRACE(c.name);
    wire_writer writer;
    c.put(&writer);
    for (std::size_t size = 0; size < writer.bytes.size(); ++size) {
      const std::string cut = writer.bytes.substr(0, size);
      wire_reader reader = read_wire(cut);
      c.take_and_compare(&reader);
      EXPECT_FALSE(read_to_end(reader)) << "cut at " << size;
      EXPECT_LE(reader.at, cut.size());
    }
    const std::string longer = writer.bytes + "x";
    wire_reader reader = read_wire(longer);
    EXPECT_TRUE(c.take_and_compare(&reader));
    EXPECT_FALSE(read_to_end(reader));
    EXPECT_TRUE(wire_left(reader));
  }
}

TEST(Wire, BadCountsAndValuesFailWithoutReadingPastTheBytes) {
  // A count far past the bytes that follow (as from a corrupt message)
  // fails before any memory is taken for it.
  wire_writer huge;
  put_value(&huge, std::numeric_limits<std::uint64_t>::max() / 2);
  huge.bytes += "abc";
  std::vector<plain_pair> pairs;
  wire_reader reader = read_wire(huge.bytes);
  EXPECT_FALSE(take_items(&reader, &pairs));
  EXPECT_TRUE(pairs.empty());
  std::string text = "left";
  reader = read_wire(huge.bytes);
  EXPECT_FALSE(take_text(&reader, &text));
  EXPECT_EQ("", text);

  // A bool is 0 or 1; and once a read failed, every later one does.
  wire_writer two;
  put_value(&two, std::uint8_t{2});
  put_value(&two, std::int64_t{5});
  reader = read_wire(two.bytes);
  take_bool(&reader);
  EXPECT_FALSE(reader.good);
  EXPECT_EQ(0, take_value<std::int64_t>(&reader));
  EXPECT_FALSE(read_to_end(reader));
}
