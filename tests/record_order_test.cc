// tests/record_order_test.cc: the order of keys, across the buffers a file is read in.
#include "checking/record_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The index of the first record out of order (or -1) when `parts` are followed one after the other.
struct order_outcome {
  // Each index counts from the start of its own part, not of the whole file, and is -1 for a part
  // with nothing out of order.
  std::vector<std::int64_t> first_out_of_order;  // per part
  std::string previous;                          // the record before the first one out of order
  bool sorted;
  // Counts neighbours with equal keys: key values 01, 01, 02 give 1.
  std::int64_t duplicates;
};

// One order_check runs through all the parts, so the last record of a part is still compared with
// the first of the next. Records are 4 characters plus CR LF, hence the division by 6.
order_outcome follow(const std::vector<field_spec>& keys, const std::vector<std::string>& parts) {
  order_check check;
  EXPECT_TRUE(prepare_order_check(keys.data(), static_cast<int>(keys.size()), 4, &check));
  order_outcome outcome{{}, "", true, 0};
  for (const std::string& part : parts) {
    std::string previous(4, '?');
    const std::int64_t first =
        follow_order(&check, part.data(), static_cast<std::int64_t>(part.size() / 6), previous.data());
    outcome.first_out_of_order.push_back(first);
    // Only the first break found is kept; later parts may report their own index but leave this
    // text alone.
    if (first >= 0 && outcome.previous.empty()) outcome.previous = previous;
  }
  outcome.sorted = check.sorted;
  outcome.duplicates = check.duplicates;
  return outcome;
}

}  // namespace

TEST(RecordOrder, ComparesKeysInOrderAsUnsignedBytes) {
  struct row {
    const char* name;
    std::vector<field_spec> keys;
    std::vector<std::string> parts;
    std::vector<std::int64_t> first_out_of_order;
    std::string previous;
    bool sorted;
    std::int64_t duplicates;
  };
  // In "across parts", AAAA opens the second part and sorts below AAAB, which ended the first. The
  // result is therefore -1, then 0, with AAAB as the previous record. An empty key list compares
  // whole records.
  const row rows[] = {
      {"whole record", {}, {"AAAA\r\nAAAB\r\nAAAB\r\n"}, {-1}, "", true, 1},
      {"whole record, down", {}, {"AAAB\r\nAAAA\r\n"}, {1}, "AAAB", false, 0},
      {"unsigned bytes", {}, {"AAA\x7f\r\nAAA\x80\r\n"}, {-1}, "", true, 0},
      {"one key", {{2, 2}}, {"ZZ01\r\nAA01\r\nAA02\r\n"}, {-1}, "", true, 1},
      {"second key breaks ties", {{2, 2}, {0, 1}}, {"B001\r\nA001\r\n"}, {1}, "B001", false, 0},
      {"zero-width key: all equal", {{1, 0}}, {"BBBB\r\nAAAA\r\n"}, {-1}, "", true, 1},
      {"across parts", {}, {"AAAB\r\n", "AAAA\r\nAAAC\r\n"}, {-1, 0}, "AAAB", false, 0},
      {"equal across parts", {}, {"AAAB\r\n", "AAAB\r\n"}, {-1, -1}, "", true, 1},
      {"first of several", {}, {"CCCC\r\nBBBB\r\nAAAA\r\n"}, {1}, "CCCC", false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const order_outcome outcome = follow(r.keys, r.parts);
    EXPECT_EQ(r.first_out_of_order, outcome.first_out_of_order);
    EXPECT_EQ(r.previous, outcome.previous);
    EXPECT_EQ(r.sorted, outcome.sorted);
    EXPECT_EQ(r.duplicates, outcome.duplicates);
  }
}
