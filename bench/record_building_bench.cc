// bench/record_building_bench.cc: building blocks of records in memory, without the disk.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "generation/random_records.h"
#include "generation/record_buffer.h"
#include "generation/record_layout.h"
#include "generation/record_writer.h"

namespace {

void build_blocks(benchmark::State& state, std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "recgen");
  arguments.push_back("2000000000");
  const run_settings settings = parse_command_line(static_cast<int>(arguments.size()), arguments.data());
  const record_layout layout = make_record_layout(settings);
  const random_plan plan = make_random_plan(layout);
  record_buffer buffer;
  if (!obtain_record_buffer(layout, settings.random_mode, settings.record_count, block_target_bytes, &buffer)) {
    state.SkipWithError("no memory");
    return;
  }
  record_writer writer;
  start_record_writer(&writer, layout, buffer, settings.random_mode ? &plan : nullptr, 0, settings.record_count);
  lay_next_block(&writer);  // the first block is built from scratch; later ones are what a run repeats
  std::int64_t records = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    records += lay_next_block(&writer);
    benchmark::DoNotOptimize(buffer.lines.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(records * buffer.line_length);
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
