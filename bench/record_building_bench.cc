// bench/record_building_bench.cc: building blocks of records in memory, without the disk.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "generation/generation_run.h"

namespace {

void build_blocks(benchmark::State& state, std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "recgen");
  arguments.push_back("2000000000");
  run_settings settings;
  run_failure failure;
  generation_run run;
  if (!read_command_line(static_cast<int>(arguments.size()), arguments.data(), &settings, &failure) ||
      !prepare_run(settings, &run, &failure)) {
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
