// generation/record_buffer.cc: sizing and preparing the block.
#include "generation/record_buffer.h"

#include <algorithm>
#include <cstring>

#include "generation/letter_table.h"
#include "generation/random_records.h"

namespace {

constexpr int max_repeat_multiple = 9;

void shape_sequential(const record_layout& layout, std::int64_t block_bytes, record_buffer* buffer) {
  const std::int64_t lines_per_unit = has_letters(layout) ? letter_count : 1;
  const std::int64_t unit_bytes = lines_per_unit * buffer->line_length;
  while (unit_bytes * buffer->repeat_span * 10 <= block_bytes) {
    buffer->repeat_span *= 10;
    ++buffer->repeating_places;
  }
  // Where a line's lowest place changes from block to block (repeating_places
  // 0: records too long for ten in a block), a narrow number field changes
  // in a share of the lines that grows with the block: keep it to one unit.
  const std::int64_t most = buffer->repeating_places == 0 ? 1 : max_repeat_multiple;
  const std::int64_t multiple = std::clamp<std::int64_t>(block_bytes / (unit_bytes * buffer->repeat_span), 1, most);
  buffer->capacity = multiple * buffer->repeat_span * lines_per_unit;
}

}  // namespace

void lay_first_line(char* line, const record_layout& layout, bool random_mode) {
  std::memset(line, '-', static_cast<std::size_t>(layout.record_length));
  line[layout.record_length] = '\r';
  line[layout.record_length + 1] = '\n';
  if (random_mode) lay_random_constants(line, layout);
}

bool obtain_record_buffer(const record_layout& layout, bool random_mode, std::int64_t record_count,
                          std::int64_t block_bytes, record_buffer* buffer) {
  buffer->line_length = layout.record_length + 2;
  if (random_mode) {
    buffer->capacity = std::max<std::int64_t>(1, block_bytes / buffer->line_length);
  } else {
    shape_sequential(layout, block_bytes, buffer);
  }
  // A run that fits one block needs no repeating layout.
  buffer->capacity = std::min(buffer->capacity, std::max<std::int64_t>(record_count, 1));

  if (!allocate(&buffer->lines, static_cast<std::size_t>(buffer->capacity * buffer->line_length))) return false;
  char* first_line = line_of(*buffer, 0);
  lay_first_line(first_line, layout, random_mode);
  // Every line starts as the first: copied in ever larger runs of lines.
  for (std::int64_t laid = 1; laid < buffer->capacity;) {
    const std::int64_t more = std::min(laid, buffer->capacity - laid);
    std::memcpy(line_of(*buffer, laid), first_line, static_cast<std::size_t>(more * buffer->line_length));
    laid += more;
  }
  return true;
}
