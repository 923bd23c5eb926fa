// checking/expected_records.cc: the records a recgen command line writes, regenerated in memory.
#include "checking/expected_records.h"

#include <cstring>

namespace {

// Takes the next block when the current one is used up. False at the run's end.
bool refill(exact_comparison* comparison) {
  if (comparison->left > 0) return true;
  const record_block block = next_block(&comparison->run);
  comparison->data = block.data;
  comparison->left = block.size;
  comparison->ended = block.size == 0;
  return block.size > 0;
}

std::size_t first_difference(const char* a, const char* b, std::size_t size) {
  std::size_t at = 0;
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

}  // namespace

bool prepare_exact_comparison(const run_settings& settings, exact_comparison* comparison, run_failure* failure) {
  comparison->data = nullptr;
  comparison->left = 0;
  comparison->differs = false;
  comparison->ended = false;
  return prepare_run(settings, &comparison->run, failure);
}

std::size_t compare_with_run(exact_comparison* comparison, const char* data, std::size_t size) {
  if (comparison->differs) return size;
  std::size_t done = 0;
  while (done < size) {
    if (!refill(comparison)) break;
    const std::size_t span = comparison->left < size - done ? comparison->left : size - done;
    if (std::memcmp(comparison->data, data + done, span) != 0) {
      done += first_difference(comparison->data, data + done, span);
      break;
    }
    comparison->data += span;
    comparison->left -= span;
    done += span;
  }
  if (done < size) comparison->differs = true;
  return done;
}

bool run_goes_on(exact_comparison* comparison) { return !comparison->differs && refill(comparison); }

bool sum_run(const run_settings& settings, std::int64_t* records, line_checksum* sum, run_failure* failure) {
  generation_run run;
  if (!prepare_run(settings, &run, failure)) return false;
  const std::size_t line_length = static_cast<std::size_t>(settings.record_length) + 2;
  *records = 0;
  *sum = {};
  for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
    add_line_hashes(block.data, line_length, block.record_count, sum);
    *records += block.record_count;
  }
  return true;
}
