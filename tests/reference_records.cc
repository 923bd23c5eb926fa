// tests/reference_records.cc: a deliberately plain model of the output file.
#include "tests/reference_records.h"

#include <cstdio>
#include <cstring>

#include "generation/random_source.h"

std::string reference_records(int record_length, const std::vector<field_spec>& fields, bool random_mode,
                              std::int64_t first, std::int64_t count) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  random_source source;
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
