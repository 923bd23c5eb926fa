// generation/fill_fields.h: laying out one sequential record from scratch.
#ifndef RECGEN_GENERATION_FILL_FIELDS_H_
#define RECGEN_GENERATION_FILL_FIELDS_H_

#include <cstdint>

#include "generation/number_text.h"
#include "generation/record_layout.h"

// Lays every field of `layout` into `record` for record `record_number`,
// whose text is `number`: letter fields the letter of the record number,
// number fields the number. Columns no field shows keep what they hold.
void fill_fields(char* record, const record_layout& layout, std::int64_t record_number, const number_text& number);

#endif  // RECGEN_GENERATION_FILL_FIELDS_H_
