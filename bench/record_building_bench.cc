// bench/record_building_bench.cc: building blocks of records in memory, without the disk.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_line/command_line.h"
#include "generation/generation_run.h"

namespace {

// `count` fields of `width` columns side by side from column 1.
std::vector<std::string> side_by_side(int count, int width) {
  std::vector<std::string> fields;
  fields.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) fields.push_back(std::to_string(k * width + 1) + ":" + std::to_string(width));
  return fields;
}

void build_blocks_with(benchmark::State& state, std::vector<std::string> words, std::optional<draw_kernel> kernel) {
  if (kernel && !can_run(*kernel)) {
    state.SkipWithError("this processor can't run the kernel");
    return;
  }
  words.insert(words.begin(), "recgen");
  words.push_back("2000000000");
  std::vector<const char*> arguments;
  arguments.reserve(words.size());
  for (const std::string& word : words) arguments.push_back(word.c_str());
  run_settings settings;
  run_failure failure;
  generation_run run;
  if (!read_command_line(static_cast<int>(arguments.size()), arguments.data(), &settings, &failure) ||
      !prepare_run(settings, &run, &failure, {0, block_target_bytes, kernel})) {
    state.SkipWithError(failure.message);
    return;
  }
  next_block(&run);  // the first block is built from scratch; later ones are what a run repeats
  std::int64_t records = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    const record_block block = next_block(&run);
    records += block.record_count;
    bytes += static_cast<std::int64_t>(block.size);
    benchmark::DoNotOptimize(block.data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(bytes);
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void build_blocks(benchmark::State& state, std::vector<std::string> words) {
  build_blocks_with(state, std::move(words), std::nullopt);
}

void build_blocks_portable(benchmark::State& state, std::vector<std::string> words) {
  build_blocks_with(state, std::move(words), draw_kernel::portable);
}

void build_blocks_vec128(benchmark::State& state, std::vector<std::string> words) {
  build_blocks_with(state, std::move(words), draw_kernel::vec128);
}

// Prepares a run of 600 records from record `first` and lays out its
// block: a run that starts near the last record costs what one from record
// 0 does, since its source jumps ahead instead of stepping.
void prepare_range(benchmark::State& state, std::vector<std::string> words, std::int64_t first) {
  words.insert(words.begin(), "recgen");
  words.push_back("600");
  std::vector<const char*> arguments;
  arguments.reserve(words.size());
  for (const std::string& word : words) arguments.push_back(word.c_str());
  run_settings settings;
  run_failure failure;
  if (!read_command_line(static_cast<int>(arguments.size()), arguments.data(), &settings, &failure)) {
    state.SkipWithError(failure.message);
    return;
  }
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    generation_run run;
    if (!prepare_run(settings, &run, &failure, {first, block_target_bytes, std::nullopt})) {
      state.SkipWithError(failure.message);
      return;
    }
    benchmark::DoNotOptimize(next_block(&run).data);
  }
}

std::vector<std::string> with(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

}  // namespace

BENCHMARK_CAPTURE(build_blocks, plain_l10, {});
BENCHMARK_CAPTURE(build_blocks, plain_l80, {"-l80"});
BENCHMARK_CAPTURE(build_blocks, plain_random_l10, {"-r"});
BENCHMARK_CAPTURE(build_blocks, fielded_l80, {"-l80", "1:10", "11:9", "21:20", "41:10", "61:20"});
BENCHMARK_CAPTURE(build_blocks, fielded_random_l80, {"-r", "-l80", "1:10", "11:9", "21:20", "41:10", "61:20"});
BENCHMARK_CAPTURE(build_blocks, narrow_fields_l20, {"-l20", "1:2", "3:2", "5:3", "8:1", "9:12"});
// One column run each, to price the parts of a random record.
BENCHMARK_CAPTURE(build_blocks, random_draw_only_l80, {"-r", "-l80", "1:0"});
BENCHMARK_CAPTURE(build_blocks, random_letters_l80, {"-r", "-l80", "1:20"});
BENCHMARK_CAPTURE(build_blocks, random_number_l80, {"-r", "-l80", "1:0", "1:10"});
// The layouts whose records are narrow or many-fielded, random and sequential.
BENCHMARK_CAPTURE(build_blocks, narrow_l3, {"-l3", "1:1", "2:1", "3:1"});
BENCHMARK_CAPTURE(build_blocks, side_by_side_l200, with({"-l200"}, side_by_side(100, 2)));
BENCHMARK_CAPTURE(build_blocks, side_by_side_l9000, with({"-l9000"}, side_by_side(9000, 1)));
BENCHMARK_CAPTURE(build_blocks, random_narrow_l3, {"-r", "-l3", "1:1", "2:1", "3:1"});
BENCHMARK_CAPTURE(build_blocks, random_side_by_side_l200, with({"-r", "-l200"}, side_by_side(100, 2)));
BENCHMARK_CAPTURE(build_blocks, random_side_by_side_l2000, with({"-r", "-l2000"}, side_by_side(1000, 2)));
BENCHMARK_CAPTURE(build_blocks, random_side_by_side_l32767, with({"-r", "-l32767"}, side_by_side(32767, 1)));
// The same random layouts on the portable kernel, where a vector kernel would be chosen.
BENCHMARK_CAPTURE(build_blocks_portable, plain_random_l10, {"-r"});
BENCHMARK_CAPTURE(build_blocks_portable, fielded_random_l80, {"-r", "-l80", "1:10", "11:9", "21:20", "41:10", "61:20"});
BENCHMARK_CAPTURE(build_blocks_portable, random_narrow_l3, {"-r", "-l3", "1:1", "2:1", "3:1"});
BENCHMARK_CAPTURE(build_blocks_portable, random_side_by_side_l200, with({"-r", "-l200"}, side_by_side(100, 2)));
BENCHMARK_CAPTURE(build_blocks_portable, random_side_by_side_l2000, with({"-r", "-l2000"}, side_by_side(1000, 2)));
BENCHMARK_CAPTURE(build_blocks_portable, random_side_by_side_l32767, with({"-r", "-l32767"}, side_by_side(32767, 1)));
// And on the 128-bit kernel, where the build holds it and the processor runs it.
BENCHMARK_CAPTURE(build_blocks_vec128, plain_random_l10, {"-r"});
BENCHMARK_CAPTURE(build_blocks_vec128, fielded_random_l80, {"-r", "-l80", "1:10", "11:9", "21:20", "41:10", "61:20"});
BENCHMARK_CAPTURE(build_blocks_vec128, random_narrow_l3, {"-r", "-l3", "1:1", "2:1", "3:1"});
BENCHMARK_CAPTURE(build_blocks_vec128, random_side_by_side_l200, with({"-r", "-l200"}, side_by_side(100, 2)));
BENCHMARK_CAPTURE(build_blocks_vec128, random_side_by_side_l2000, with({"-r", "-l2000"}, side_by_side(1000, 2)));
BENCHMARK_CAPTURE(build_blocks_vec128, random_side_by_side_l32767, with({"-r", "-l32767"}, side_by_side(32767, 1)));
// Ranges of random records from the first record and from near the last.
BENCHMARK_CAPTURE(prepare_range, random_l10_from_0, {"-r"}, 0);
BENCHMARK_CAPTURE(prepare_range, random_l10_near_end, {"-r"}, 2147483000);
BENCHMARK_CAPTURE(prepare_range, fielded_random_l80_from_0, {"-r", "-l80", "1:10", "11:9", "21:20", "41:10", "61:20"},
                  0);
BENCHMARK_CAPTURE(prepare_range, fielded_random_l80_near_end, {"-r", "-l80", "1:10", "11:9", "21:20", "41:10", "61:20"},
                  2147483000);
