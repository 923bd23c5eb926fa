// checking/report_summary.cc: the report's lines that let reports combine: part, key, first and last keys.
#include "checking/report_summary.h"

#include <cstdio>
#include <cstring>

#include "checking/line_shape.h"
#include "checking/part_check.h"
#include "system/system_io.h"

namespace {

// The first error stays in out->error and turns each later call into nothing, so callers can write
// a whole sequence and test the error once at the end.
void write_text(report_stream* out, const char* data, std::size_t size) {
  if (out->error == 0) write_all(out->fd, data, size, &out->error);
}

void write_text(report_stream* out, const char* text) { write_text(out, text, std::strlen(text)); }

constexpr const char* hex_digits = "0123456789ABCDEF";

int hex_value(char c) {
  // strchr would find the string's terminating null for '\0' and give 16, hence the test before
  // it. Lowercase digits are not found and give -1.
  const char* at = c == '\0' ? nullptr : std::strchr(hex_digits, c);
  return at == nullptr ? -1 : static_cast<int>(at - hex_digits);
}

// One key column's bytes, escaped, in blocks of a few KiB.
void write_escaped(report_stream* out, const char* bytes, std::size_t size) {
  char text[4096];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // An escape takes four characters, so the block is flushed while it still has room for one; no
    // escape is split or runs past the array.
    if (used + 4 > sizeof text) {
      write_text(out, text, used);
      used = 0;
    }
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (is_record_character(bytes[i])) {
      text[used++] = bytes[i];
    } else {
      text[used++] = '\\';
      text[used++] = 'x';
      text[used++] = hex_digits[byte >> 4];
      text[used++] = hex_digits[byte & 15];
    }
  }
  write_text(out, text, used);
}

void write_key_line(report_stream* out, const char* name, const check_settings& settings, const char* record,
                    std::size_t record_length) {
  write_text(out, name);
  write_text(out, ": ");
  write_key_text(out, settings.keys.items, settings.key_count, record, record_length);
  write_text(out, "\n");
}

}  // namespace

// The space between columns is dropped again by read_key_text, which returns the columns' bytes
// joined.
void write_key_text(report_stream* out, const field_spec* keys, int key_count, const char* record,
                    std::size_t record_length) {
  if (key_count == 0) {
    write_escaped(out, record, record_length);
    return;
  }
  for (int i = 0; i < key_count; ++i) {
    if (i > 0) write_text(out, " ");
    write_escaped(out, record + keys[i].offset, static_cast<std::size_t>(keys[i].width));
  }
}

bool read_key_text(const char* text, heap_array<char>* key, std::size_t* size) {
  // The decoded key is never longer than its text, as an escape turns four characters into one
  // byte. "AB C\x0A" has 8 characters and gives 4 bytes. *size is set only on success.
  if (!allocate(key, std::strlen(text) + 1)) return false;
  std::size_t used = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == ' ') continue;
    if (is_record_character(*at)) {
      (*key)[used++] = *at;
      continue;
    }
    if (at[0] != '\\' || at[1] != 'x') return false;
    const int high = hex_value(at[2]);
    // Each character is looked at only after the one before it proved not to be the end, so an
    // escape cut short is refused without reading past the null.
    const int low = high < 0 ? -1 : hex_value(at[3]);
    if (low < 0) return false;
    (*key)[used++] = static_cast<char>(high * 16 + low);
    // Three here and one from the loop step over the four characters of the escape.
    at += 3;
  }
  *size = used;
  return true;
}

bool write_summary_lines(report_stream* out, const check_settings& settings, const check_result& result) {
  if (settings.has_part) {
    char part[part_line_size];
    format_part_line(settings, part);
    write_text(out, "part: ");
    write_text(out, part);
    write_text(out, "\n");
  }
  if (!settings.check_order) return out->error == 0;
  const std::size_t record_length = static_cast<std::size_t>(result.record_length);
  write_text(out, settings.key_count == 0 ? "order: sorted\nkey: record" : "order: sorted\nkey:");
  char column[32];
  for (int i = 0; i < settings.key_count; ++i) {
    const field_spec& key = settings.keys[static_cast<std::size_t>(i)];
    // Offsets count from 0 and the report's columns from 1: offset 0 with width 10 is written "
    // 1:10".
    std::snprintf(column, sizeof column, " %d:%d", key.offset + 1, static_cast<int>(key.width));
    write_text(out, column);
  }
  write_text(out, "\n");
  // Without records there are no keys to show. The size tests keep the key lines from reading
  // lines that were not allocated in full.
  if (result.records > 0 && result.first_line.size >= record_length && result.last_line.size >= record_length) {
    write_key_line(out, "first key", settings, result.first_line.items, record_length);
    write_key_line(out, "last key", settings, result.last_line.items, record_length);
  }
  return out->error == 0;
}
