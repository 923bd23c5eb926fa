// checking/record_order.cc: records in non-decreasing order of their key, compared as unsigned bytes.
#include "checking/record_order.h"

#include <cstring>

// Orders fixed-length records by the chosen key columns, or by all their bytes, and follows that
// order through a stream handed over in batches. prepare_order_check sets the columns and the
// buffer first; each follow_order call then compares neighbours through compare_keys and carries
// its last record over to the next call.
int compare_keys(const order_check& check, const char* a, const char* b) {
  if (check.key_count == 0) return std::memcmp(a, b, check.record_length);
  for (int i = 0; i < check.key_count; ++i) {
    const field_spec& key = check.keys[i];
    const int order = std::memcmp(a + key.offset, b + key.offset, static_cast<std::size_t>(key.width));
    if (order != 0) return order;
  }
  return 0;
}

bool prepare_order_check(const field_spec* keys, int key_count, std::size_t record_length, order_check* check) {
  check->keys = keys;
  check->key_count = key_count;
  check->record_length = record_length;
  check->has_previous = false;
  check->sorted = true;
  check->duplicates = 0;
  return allocate(&check->previous, record_length);
}

std::int64_t follow_order(order_check* check, const char* lines, std::int64_t count, char* previous_of_first) {
  if (count == 0) return -1;
  const std::size_t line_length = check->record_length + 2;
  std::int64_t first_out_of_order = -1;
  const char* previous = check->previous.items;
  const char* line = lines;
  std::int64_t i = 0;
  if (!check->has_previous) {  // the first record of all has nothing to follow
    previous = lines;
    line += line_length;
    i = 1;
  }
  // Each line is compared with the one just before it, not with the highest so far: keys 1, 3, 2,
  // 2 give index 2 and one duplicate.
  for (; i < count; ++i, line += line_length) {
    const int order = compare_keys(*check, previous, line);
    if (order == 0) ++check->duplicates;
    if (order > 0 && first_out_of_order < 0) {
      first_out_of_order = i;
      std::memcpy(previous_of_first, previous, check->record_length);
    }
    previous = line;
  }
  // `previous` points into the caller's lines here, so the record is copied to outlast them.
  std::memcpy(check->previous.items, previous, check->record_length);
  check->has_previous = true;
  if (first_out_of_order >= 0) check->sorted = false;
  return first_out_of_order;
}
