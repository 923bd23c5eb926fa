// checking/check_result.h: what a check found: the figures, and the first problem with its place.
#ifndef RECGEN_CHECKING_CHECK_RESULT_H_
#define RECGEN_CHECKING_CHECK_RESULT_H_

#include <cstdint>

#include "checking/line_checksum.h"
#include "checking/line_shape.h"

// The first problem found. Every use is a switch without a default.
enum class problem_kind {
  none,
  bad_line,          // the line's shape: `fault`
  out_of_order,      // its key sorts before the previous record's
  differs,           // -e: not the byte the command line writes there
  extra_record,      // -e: the command line writes no more records
  missing_records,   // -e: the input ends before the command line's records do
  different_records  // without -e: the counts or the checksums differ
};

struct check_problem {
  problem_kind kind = problem_kind::none;
  line_fault fault = line_fault::none;
  std::int64_t line_end = 0;  // short_line: the characters before the CR LF
  // The place: the file as typed, the record counted from 1 in that file,
  // and the offset in that file of the first byte at fault.
  const char* file = "";
  std::int64_t record = 0;
  std::int64_t byte = 0;
};

struct check_result {
  std::int64_t records = 0;
  std::int64_t record_length = 0;
  std::int64_t bytes = 0;
  line_checksum checksum;
  bool sorted = true;
  std::int64_t duplicates = 0;
  bool same_records = true;
  std::int64_t expected_records = 0;  // what the command line writes
  line_checksum expected_checksum;    // without -e
  check_problem problem;
};

#endif  // RECGEN_CHECKING_CHECK_RESULT_H_
