// checking/record_order.h: records in non-decreasing order of their key, compared as unsigned bytes.
#ifndef RECGEN_CHECKING_RECORD_ORDER_H_
#define RECGEN_CHECKING_RECORD_ORDER_H_

#include <cstddef>
#include <cstdint>

#include "command_line/field_list.h"
#include "generation/heap_array.h"

// The key is the columns of `keys` in order, or the whole record when
// there are none. The last record seen is kept, so that the order is
// followed across buffers and files.
struct order_check {
  const field_spec* keys = nullptr;
  int key_count = 0;
  std::size_t record_length = 0;
  heap_array<char> previous;
  bool has_previous = false;
  bool sorted = true;
  std::int64_t duplicates = 0;  // records whose key equals the previous record's
};

// Negative, zero or positive as record a's key sorts before, with or after
// record b's.
int compare_keys(const order_check& check, const char* a, const char* b);

// Requires: every key lies within the record. False when no memory can be had.
bool prepare_order_check(const field_spec* keys, int key_count, std::size_t record_length, order_check* check);

// Follows `count` consecutive lines of record_length + 2 bytes from `lines`.
// Returns the index among them of the first record whose key sorts before
// the previous record's, or -1; for such a record, the previous record
// goes to previous[0, record_length).
std::int64_t follow_order(order_check* check, const char* lines, std::int64_t count, char* previous);

#endif  // RECGEN_CHECKING_RECORD_ORDER_H_
