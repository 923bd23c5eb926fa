// tests/reference_records.h: a deliberately plain model of the output file.
#ifndef RECGEN_TESTS_REFERENCE_RECORDS_H_
#define RECGEN_TESTS_REFERENCE_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "command_line/field_list.h"

// The file that records [first, first + count) make, built one record at a
// time, one field after the other, each from its full text, as the layouts are defined. Slow and obviously right.
// The random state `steps` steps after the first one (1), from the closed
// form of the sequence.
std::uint32_t reference_state_after(std::uint64_t steps);

std::string reference_records(int record_length, const std::vector<field_spec>& fields, bool random_mode,
                              std::int64_t first, std::int64_t count);

#endif  // RECGEN_TESTS_REFERENCE_RECORDS_H_
