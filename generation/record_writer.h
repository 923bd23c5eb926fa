// generation/record_writer.h: laying out a run's records, one block at a time.
#ifndef RECGEN_GENERATION_RECORD_WRITER_H_
#define RECGEN_GENERATION_RECORD_WRITER_H_

#include <cstdint>

#include "generation/decimal_number.h"
#include "generation/random_records.h"
#include "generation/random_source.h"
#include "generation/record_buffer.h"
#include "generation/record_layout.h"

// Where a run stands: the records laid so far and what the next block needs.
struct record_writer {
  const record_layout* layout = nullptr;
  const record_buffer* buffer = nullptr;
  const random_plan* plan = nullptr;  // random mode only
  std::int64_t first = 0;             // first record of the run
  std::int64_t next = 0;              // first record of the next block
  std::int64_t end = 0;               // one past the run's last record
  decimal_number number;
  random_source source;
};

// Requires: `buffer` was obtained for `layout` and the same mode; `plan`,
// null in sequential mode, was made from `layout`. All outlive the writer.
void start_record_writer(record_writer* writer, const record_layout& layout, const record_buffer& buffer,
                         const random_plan* plan, std::int64_t first, std::int64_t end);

// Lays the next block of records into the buffer, its lines from the
// buffer's start, and returns how many it laid: 0 once the run is complete.
std::int64_t lay_next_block(record_writer* writer);

#endif  // RECGEN_GENERATION_RECORD_WRITER_H_
