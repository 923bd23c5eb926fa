// tests/line_checksum_test.cc: the order-free sum of line hashes.
#include "checking/line_checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text_of(const line_checksum& sum) {
  char text[checksum_text_size];
  format_checksum(sum, text);
  return text;
}

line_checksum sum_of(const std::string& lines, std::size_t line_length) {
  line_checksum sum;
  add_line_hashes(lines.data(), line_length, static_cast<std::int64_t>(lines.size() / line_length), &sum);
  return sum;
}

}  // namespace

TEST(LineChecksum, AddsWithACarryModulo2To128) {
  line_checksum sum{0, ~std::uint64_t{0}};
  add_checksum(&sum, {0, 1});
  EXPECT_EQ("00000000000000010000000000000000", text_of(sum));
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
