// checking/expected_records.cc: the records a recgen command line writes, regenerated in memory.
#include "checking/expected_records.h"

#include <cstring>

namespace {

// Takes the next block when the current one is used up. False at the run's end.
bool refill(exact_comparison* comparison) {
  // Bytes still left are kept, so a block is fetched only once the last one is fully compared.
  if (comparison->left > 0) return true;
  const record_block block = next_block(&comparison->run);
  comparison->data = block.data;
  comparison->left = block.size;
  // An empty block marks the run's end; compare_with_run's callers read this flag to tell a run
  // that is too short from a byte that differs.
  comparison->ended = block.size == 0;
  return block.size > 0;
}

std::size_t first_difference(const char* a, const char* b, std::size_t size) {
  std::size_t at = 0;
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

}  // namespace

bool prepare_run_part(const run_settings& settings, std::int64_t first, std::int64_t end, generation_run* run,
                      run_failure* failure, std::int64_t block_bytes) {
  run_settings part = settings;
  // The copy holds only the range's length, which fits 32 bits because the range lies within the
  // record count; where it starts goes into the shape.
  part.record_count = static_cast<std::int32_t>(end - first);
  run_shape shape;
  shape.first_record = first;
  shape.block_bytes = block_bytes;
  // A random run's records start where the whole run's draws stand:
  // prepare_run jumps there.
  return prepare_run(part, run, failure, shape);
}

bool prepare_exact_comparison(const run_settings& settings, std::int64_t first_record, std::int64_t end_record,
                              exact_comparison* comparison, run_failure* failure) {
  comparison->data = nullptr;
  comparison->left = 0;
  comparison->differs = false;
  comparison->ended = false;
  const std::int64_t end = end_record < settings.record_count ? end_record : settings.record_count;
  // With 100 records, [90, 120) becomes [90, 100), and [150, 200) becomes [100, 100), an empty run
  // against which any input byte differs.
  const std::int64_t first = first_record < end ? first_record : end;
  return prepare_run_part(settings, first, end, &comparison->run, failure);
}

std::size_t compare_with_run(exact_comparison* comparison, const char* data, std::size_t size) {
  // Returning size here looks like a match, so callers must also check `differs`.
  if (comparison->differs) return size;
  std::size_t done = 0;
  while (done < size) {
    if (!refill(comparison)) break;
    // Blocks and input pieces needn't line up: with 100 bytes left and 250 given, 100 are
    // compared, then the next block is fetched.
    const std::size_t span = comparison->left < size - done ? comparison->left : size - done;
    if (std::memcmp(comparison->data, data + done, span) != 0) {
      // memcmp tells only that the spans differ, so the offset is found by a second scan, run at
      // most once per comparison.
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

// A block fetched here stays in `data` and `left`, so a later compare_with_run starts with it and
// loses nothing.
bool run_goes_on(exact_comparison* comparison) { return !comparison->differs && refill(comparison); }

bool tally_run(const run_settings& settings, std::int64_t first, std::int64_t end, std::int64_t* records,
               line_checksum* sum, bucket_tally* tallies, run_failure* failure) {
  if (first >= end) return true;
  generation_run run;
  if (!prepare_run_part(settings, first, end, &run, failure)) return false;
  // The two extra bytes are CR and LF: a 98-byte record makes a 100-byte line.
  const std::size_t line_length = static_cast<std::size_t>(settings.record_length) + 2;
  for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
    if (tallies == nullptr) {
      add_line_hashes(block.data, line_length, block.record_count, sum);
    } else {
      tally_line_hashes(block.data, line_length, block.record_count, tally_side::expected, sum, tallies);
    }
    *records += block.record_count;
  }
  return true;
}
