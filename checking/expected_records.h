// checking/expected_records.h: the records a recgen command line writes, regenerated in memory.
#ifndef RECGEN_CHECKING_EXPECTED_RECORDS_H_
#define RECGEN_CHECKING_EXPECTED_RECORDS_H_

#include <cstddef>
#include <cstdint>

#include "checking/line_checksum.h"
#include "command_line/run_failure.h"
#include "command_line/run_settings.h"
#include "generation/generation_run.h"

// The run's bytes in order, compared with the input's as they come.
struct exact_comparison {
  generation_run run;
  const char* data = nullptr;  // what is left of the current block
  std::size_t left = 0;
  bool differs = false;
  bool ended = false;  // the run has no more blocks
};

// Prepares the run of the command line's records [first, end) (from 0),
// as the whole run writes them, in blocks of about `block_bytes`. False
// when no memory can be had, with the message in *failure. Requires:
// 0 <= first <= end <= the record count.
bool prepare_run_part(const run_settings& settings, std::int64_t first, std::int64_t end, generation_run* run,
                      run_failure* failure, std::int64_t block_bytes = block_target_bytes);

// Compares with the records [first_record, end_record) (from 0; each
// taken down to the record count). False when no memory can be had, with
// the message in *failure.
bool prepare_exact_comparison(const run_settings& settings, std::int64_t first_record, std::int64_t end_record,
                              exact_comparison* comparison, run_failure* failure);

// Compares data[0, size) with the next bytes of the run. Returns the offset
// of the first byte that differs or that the run does not write, else
// size; `ended` tells the second case from the first. After a difference
// nothing more is compared.
std::size_t compare_with_run(exact_comparison* comparison, const char* data, std::size_t size);

// True when the run writes bytes beyond those compared so far.
bool run_goes_on(exact_comparison* comparison);

// Adds the count, the checksum and, unless `tallies` is null, the tallies
// (bucket_count of them) of the command line's records [first, end).
// False when no memory can be had, with the message in *failure.
bool tally_run(const run_settings& settings, std::int64_t first, std::int64_t end, std::int64_t* records,
               line_checksum* sum, bucket_tally* tallies, run_failure* failure);

#endif  // RECGEN_CHECKING_EXPECTED_RECORDS_H_
