// generation/generation_run.cc: a run's records, prepared once and handed out block by block.
#include "generation/generation_run.h"

#include <algorithm>

#include "generation/sequential_blocks.h"

bool prepare_run(const run_settings& settings, generation_run* run, run_failure* failure, const run_shape& shape) {
  run->random_mode = settings.random_mode;
  run->first = shape.first_record;
  run->next = shape.first_record;
  run->end = shape.first_record + settings.record_count;
  run->source = random_source{};
  if (!make_record_layout(settings, &run->layout) ||
      (run->random_mode && !make_random_plan(run->layout, choose_kernel(shape.kernel), &run->plan)) ||
      !obtain_record_buffer(run->layout, run->random_mode, settings.record_count, shape.block_bytes, &run->buffer)) {
    return failed_for_memory(failure);
  }
  // A run that starts at record n takes the draws that the whole run's
  // record n takes.
  if (run->random_mode) {
    const random_jump skipped = repeat_jump(run->plan.record_jump, static_cast<std::uint64_t>(shape.first_record));
    run->source.state = apply_jump(skipped, run->source.state);
  }
  return true;
}

record_block next_block(generation_run* run) {
  const record_buffer& buffer = run->buffer;
  const std::int64_t first = run->next;
  const std::int64_t count = std::min(buffer.capacity, run->end - first);
  if (count <= 0) return {buffer.lines.items, 0, first, 0};
  if (run->random_mode) {
    fill_random_block(run->plan, buffer.lines.items, buffer.line_length, count, &run->source);
  } else {
    lay_sequential_block(run->layout, buffer, first, count, first == run->first, &run->number);
  }
  run->next = first + count;
  return {buffer.lines.items, static_cast<std::size_t>(count * buffer.line_length), first, count};
}
