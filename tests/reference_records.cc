// tests/reference_records.cc: a deliberately plain model of the output file.
#include "tests/reference_records.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "generation/random_source.h"

namespace {

// x * y modulo m, for m below 2^62, by doubling and adding.
std::uint64_t multiply_modulo(std::uint64_t x, std::uint64_t y, std::uint64_t m) {
  std::uint64_t product = 0;
  for (int bit = 63; bit >= 0; --bit) {
    product = product * 2 % m;
    if (((y >> bit) & 1) != 0) product = (product + x) % m;
  }
  return product;
}

}  // namespace

// The state `steps` steps after 1, from the closed form of the sequence:
// s(n) = a^n + c (a^n - 1) / (a - 1) modulo 2^32. a^n is taken modulo
// 2^32 (a - 1), so that the division is exact. Shares nothing with the
// tool's jumps.
std::uint32_t reference_state_after(std::uint64_t steps) {
  const std::uint64_t a = draw_multiplier;
  const std::uint64_t modulus = (a - 1) << 32;
  std::uint64_t power = 1;
  for (int bit = 63; bit >= 0; --bit) {
    power = multiply_modulo(power, power, modulus);
    if (((steps >> bit) & 1) != 0) power = multiply_modulo(power, a, modulus);
  }
  const std::uint64_t sum = (power - 1) / (a - 1);  // 1 + a + ... + a^(n-1)
  return static_cast<std::uint32_t>(power + draw_increment * sum);
}

std::string reference_records(int record_length, const std::vector<field_spec>& fields, bool random_mode,
                              std::int64_t first, std::int64_t count) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Record `first` takes the draws after those of the records before it.
  const std::uint64_t draws_per_record = fields.empty() ? 1 : fields.size();
  random_source source{reference_state_after(static_cast<std::uint64_t>(first) * draws_per_record)};
  std::string record(static_cast<std::size_t>(record_length), '-');
  std::string file;
  for (std::int64_t i = first; i < first + count; ++i) {
    if (fields.empty()) {
      char text[32];
      const long long value = random_mode ? next_draw(&source) : i;
      std::snprintf(text, sizeof text, "%09lld", value);
      // Nine positions at most; a shorter record shows the first of them.
      record.replace(0, static_cast<std::size_t>(record_length < 9 ? record_length : 9), text,
                     static_cast<std::size_t>(record_length < 9 ? record_length : 9));
    } else {
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const long long value = random_mode ? next_draw(&source) : i;
        const std::size_t width = static_cast<std::size_t>(fields[k].width);
        std::string text;
        if (k % 2 == 0) {
          text.assign(width, letters[value % 26]);
        } else {
          text = std::to_string(value);
          if (text.size() < width) text.insert(0, width - text.size(), '0');
        }
        record.replace(static_cast<std::size_t>(fields[k].offset), width, text, 0, width);
      }
    }
    file += record;
    file += "\r\n";
  }
  return file;
}
