// tests/line_checksum_test.cc: the order-free sum of line hashes.
#include "checking/line_checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The string is built from a plain char array and ends at the first NUL, so checksum_text_size has
// to cover the 32 hex digits and the NUL after them.
std::string text_of(const line_checksum& sum) {
  char text[checksum_text_size];
  format_checksum(sum, text);
  return text;
}

// The count of lines is a division that drops any remainder, so `lines` must hold whole lines of
// `line_length` bytes, CR LF included: 15 bytes at 5 a line are 3 lines. An empty text gives no
// lines and leaves the sum at zero.
line_checksum sum_of(const std::string& lines, std::size_t line_length) {
  line_checksum sum;
  add_line_hashes(lines.data(), line_length, static_cast<std::int64_t>(lines.size() / line_length), &sum);
  return sum;
}

}  // namespace

TEST(LineChecksum, AddsWithACarryModulo2To128) {
  // The second word is the low one: all ones plus 1 wraps to 0 and carries 1 into the first word.
  line_checksum sum{0, ~std::uint64_t{0}};
  add_checksum(&sum, {0, 1});
  EXPECT_EQ("00000000000000010000000000000000", text_of(sum));
  // 2^128 - 1 plus 2 is 2^128 + 1; the carry out of the high word is dropped, which leaves 1.
  line_checksum top{~std::uint64_t{0}, ~std::uint64_t{0}};
  add_checksum(&top, {0, 2});
  EXPECT_EQ("00000000000000000000000000000001", text_of(top));
  EXPECT_EQ("0123456789abcdeffedcba9876543210", text_of({0x0123456789abcdefu, 0xfedcba9876543210u}));
}

TEST(LineChecksum, IgnoresTheOrderAndAddsUpOverParts) {
  const std::string a = "AAA\r\n", b = "BBB\r\n", c = "CCC\r\n";
  const line_checksum whole = sum_of(a + b + c, 5);
  EXPECT_EQ(whole, sum_of(c + a + b, 5));
  line_checksum parts = sum_of(a, 5);
  add_checksum(&parts, sum_of(b + c, 5));
  EXPECT_EQ(whole, parts);
  EXPECT_FALSE(whole == sum_of(a + b + b, 5));
  EXPECT_EQ("00000000000000000000000000000000", text_of(sum_of("", 5)));
}

TEST(LineChecksum, TalliesShowTheBucketsWhereTheSidesDiffer) {
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += std::to_string(100000 + i) + "\r\n";
  std::string changed = lines;
  changed[500 * 8 + 3] = 'X';
  std::vector<bucket_tally> tallies(bucket_count);
  line_checksum input_sum;
  line_checksum expected_sum;
  tally_line_hashes(lines.data(), 8, 1000, tally_side::expected, &expected_sum, tallies.data());
  EXPECT_EQ(sum_of(lines, 8), expected_sum);
  // The input in two parts: the tallies add up.
  tally_line_hashes(changed.data(), 8, 400, tally_side::input, &input_sum, tallies.data());
  tally_line_hashes(changed.data() + std::size_t{400} * 8, 8, 600, tally_side::input, &input_sum, tallies.data());
  EXPECT_EQ(sum_of(changed, 8), input_sum);
  const line_checksum lost = hash_line(lines.data() + std::size_t{500} * 8, 8);
  const line_checksum foreign = hash_line(changed.data() + std::size_t{500} * 8, 8);
  // In a shared bucket the -1 and the +1 would cancel, and the loop below would expect the wrong
  // counts.
  ASSERT_NE(bucket_of(lost), bucket_of(foreign));
  for (std::size_t bucket = 0; bucket < bucket_count; ++bucket) {
    SCOPED_TRACE(bucket);
    if (bucket == bucket_of(lost)) {
      EXPECT_EQ(-1, count_difference(tallies[bucket]));
    } else if (bucket == bucket_of(foreign)) {
      EXPECT_EQ(1, count_difference(tallies[bucket]));
    } else {
      EXPECT_EQ(0u, tallies[bucket]);
    }
  }
}

TEST(LineChecksum, ATallyCountsBothWays) {
  const line_checksum hash{0xfedcba9876543210u, 0x0123456789abcdefu};
  bucket_tally tally = 0;
  for (int i = 0; i < 3; ++i) tally += tally_term(hash);
  EXPECT_EQ(3, count_difference(tally));
  // The count goes below zero and back: 3 - 5 = -2, and adding 2 terms leaves the whole tally at
  // 0, not just its count.
  for (int i = 0; i < 5; ++i) tally -= tally_term(hash);
  EXPECT_EQ(-2, count_difference(tally));
  tally += 2 * tally_term(hash);
  EXPECT_EQ(0u, tally);
}
