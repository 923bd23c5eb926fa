// generation/random_records.cc: the plan of random records' columns, and the tile loop that fills a block by it.
#include "generation/random_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "generation/draw_text.h"
#include "generation/record_buffer.h"
#include "generation/short_copy.h"

namespace {

constexpr std::int64_t tile_bytes = std::int64_t{8} * 1024;  // record_building_bench: 4% faster than 16 KiB
// Columns of one window: long records are filled a window at a time, so
// that each op's loop still runs over many lines.
constexpr int window_columns = 512;

// First field position whose character can change from draw to draw.
int first_varying_position(int width) { return std::max(0, width - draw_digits); }

// The ops of one field's segments, appended at plan->ops[*used...).
void add_field_ops(const record_layout& layout, const visible_field& field, random_jump jump, random_plan* plan,
                   std::size_t* used) {
  for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
    const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
    random_op op{jump, segment.record_offset, segment.length, random_op_kind::letters, 0, 0, 0, 0, 0};
    switch (field.kind) {
      case field_kind::letters:
        break;
      case field_kind::number:
        if (field.width >= draw_digits) {
          // Positions before `from` hold zeros that never change.
          const int from = std::max(segment.text_offset, first_varying_position(field.width));
          op.kind = random_op_kind::wide_digits;
          op.record_offset += from - segment.text_offset;
          op.length = segment.text_offset + segment.length - from;
          op.text_index = static_cast<std::int8_t>(from - (field.width - draw_digits));
          op.zeros_before = static_cast<std::int8_t>(std::min(3, from - segment.text_offset));
        } else {
          op.kind = random_op_kind::narrow_digits;
          op.text_offset = static_cast<std::int8_t>(segment.text_offset);
          op.width = static_cast<std::int8_t>(field.width);
          op.narrow_table = static_cast<std::int8_t>(narrow_table_of(field.width, segment.text_offset));
        }
        break;
    }
    if (op.length > 0) plan->ops[(*used)++] = op;
  }
}

// Widens each op of a number's five digits that three of its field's
// zeros precede to those eight columns: one word stored per line instead
// of two.
void take_zeros_into_digit_stores(random_plan* plan) {
  for (random_op& op : plan->ops) {
    if (op.kind == random_op_kind::wide_digits && op.length == draw_digits && op.zeros_before == 3) {
      op.record_offset -= 3;
      op.length = zeros_and_digits;
      op.text_index = -3;
    }
  }
}

// Lays out the narrow tables that the ops read. False when no memory can be had.
bool make_narrow_texts(random_plan* plan) {
  bool is_used[narrow_table_count] = {};
  for (const random_op& op : plan->ops) {
    switch (op.kind) {
      case random_op_kind::letters:
      case random_op_kind::wide_digits:
        break;
      case random_op_kind::narrow_digits:
        is_used[op.narrow_table] = true;
        break;
    }
  }
  for (const row_group& group : plan->groups) is_used[narrow_table_of(group.length, 0)] = true;
  for (const row_pair& pair : plan->pairs) is_used[narrow_table_of(pair.length, 0)] = true;
  if (std::find(std::begin(is_used), std::end(is_used), true) == std::end(is_used)) return true;
  if (!allocate(&plan->narrow_texts, std::size_t{narrow_table_count} * draw_count)) return false;
  for (int width = 1; width <= narrow_widths; ++width) {
    for (int from = 0; from < width; ++from) {
      const int table = narrow_table_of(width, from);
      if (is_used[table]) lay_narrow_texts(width, from, plan->narrow_texts.items + std::ptrdiff_t{table} * draw_count);
    }
  }
  return true;
}

// Cuts the ops, in column order, into windows of at most
// window_columns columns (or one op). False when no memory can be had.
bool make_windows(int line_length, random_plan* plan) {
  if (!allocate(&plan->window_ends, plan->ops.size + 1)) return false;
  std::size_t windows = 0;
  for (std::size_t i = 0; i < plan->ops.size;) {
    const std::int32_t start = plan->ops[i].record_offset;
    for (++i; i < plan->ops.size && plan->ops[i].record_offset + plan->ops[i].length - start <= window_columns;) ++i;
    plan->window_ends[windows++] = static_cast<std::uint32_t>(i);
  }
  plan->window_ends.size = windows;
  plan->tile_lines = std::max<std::int64_t>(1, tile_bytes / std::min(line_length, window_columns));
  return allocate(&plan->states, static_cast<std::size_t>(plan->tile_lines));
}

// The width of a row group's lane that `op` can be, or 0: a letter run one
// or two columns wide, or the whole of a number field that wide.
int lane_length_of(const random_op& op) {
  switch (op.kind) {
    case random_op_kind::letters:
      return op.length <= 2 ? op.length : 0;
    case random_op_kind::narrow_digits:
      return op.length <= 2 && op.width == op.length && op.text_offset == 0 ? op.length : 0;
    case random_op_kind::wide_digits:
      return 0;
  }
  return 0;
}

// Appends the group of the row_group_size ops from `ops` on.
void add_group(int length, const random_op* ops, random_plan* plan, std::size_t* used) {
  row_group& group = plan->groups[(*used)++];
  group.record_offset = ops[0].record_offset;
  group.length = length;
  for (int j = 0; j < row_group_size; ++j) {
    const random_op& op = ops[j];
    group.multipliers[j] = op.jump.multiplier;
    group.increments[j] = op.jump.increment;
    group.is_letters[j] = op.kind == random_op_kind::letters ? 0xFFFF : 0;
  }
}

// Appends the pair of the row_pair_size ops from `ops` on, whose kinds
// alternate.
void add_pair(int length, const random_op* ops, random_plan* plan, std::size_t* used) {
  row_pair& pair = plan->pairs[(*used)++];
  pair.record_offset = ops[0].record_offset;
  pair.length = length;
  pair.letters_first = ops[0].kind == random_op_kind::letters;
  for (int k = 0; k < row_group_size; ++k) {
    const random_op& letter = ops[2 * k + (pair.letters_first ? 0 : 1)];
    const random_op& number = ops[2 * k + (pair.letters_first ? 1 : 0)];
    pair.letter_multipliers[k] = letter.jump.multiplier;
    pair.letter_increments[k] = letter.jump.increment;
    pair.number_multipliers[k] = number.jump.multiplier;
    pair.number_increments[k] = number.jump.increment;
  }
}

// True when the `count` ops from `ops` on are letters and numbers in turn.
bool kinds_alternate(const random_op* ops, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    if ((ops[i].kind == random_op_kind::letters) == (ops[i - 1].kind == random_op_kind::letters)) return false;
  }
  return true;
}

// Takes the runs of row_group_size ops side by side, each `length` wide,
// out of the ops (in column order) into groups[*used...) and
// pairs[*pairs_used...).
void take_groups_of_length(int length, random_plan* plan, std::size_t* used, std::size_t* pairs_used) {
  const kernel_abilities abilities = abilities_of(plan->kernel);
  std::size_t kept = 0;
  const std::size_t count = plan->ops.size;
  for (std::size_t i = 0; i < count;) {
    std::size_t end = i;
    while (end < count && lane_length_of(plan->ops[end]) == length &&
           (end == i || plan->ops[end].record_offset == plan->ops[end - 1].record_offset + length)) {
      ++end;
    }
    if (end == i) {
      plan->ops[kept++] = plan->ops[i++];
      continue;
    }
    const std::size_t run_start = i;
    // Letters and numbers in turn, as pairs where they pay: the rest as
    // one more pair that overlaps the one before it.
    if (abilities.pairs && end - i >= row_pair_size && kinds_alternate(plan->ops.items + i, end - i)) {
      for (; end - i >= row_pair_size; i += row_pair_size) add_pair(length, plan->ops.items + i, plan, pairs_used);
      if (i != end) add_pair(length, plan->ops.items + (end - row_pair_size), plan, pairs_used);
      i = end;
    }
    for (; end - i >= row_group_size; i += row_group_size) add_group(length, plan->ops.items + i, plan, used);
    // Vector kernels take the rest of a run as one more group that
    // overlaps the one before it: sixteen lanes cost them less than the
    // columns of a few runs filled on their own.
    if (abilities.overlapping_tails && i != end && i != run_start) {
      add_group(length, plan->ops.items + (end - row_group_size), plan, used);
      i = end;
    }
    for (; i < end; ++i) plan->ops[kept++] = plan->ops[i];
  }
  plan->ops.size = kept;
}

// Sorts the ops into column order and takes the row groups out of them.
// False when no memory can be had.
bool make_groups(random_plan* plan) {
  std::sort(plan->ops.begin(), plan->ops.end(),
            [](const random_op& a, const random_op& b) { return a.record_offset < b.record_offset; });
  // A run of n >= row_group_size ops gives at most n / row_group_size
  // groups and one that overlaps.
  if (!allocate(&plan->groups, plan->ops.size / row_group_size * 2) ||
      !allocate(&plan->pairs, plan->ops.size / row_pair_size * 2)) {
    return false;
  }
  std::size_t used = 0;
  std::size_t pairs_used = 0;
  take_groups_of_length(1, plan, &used, &pairs_used);
  take_groups_of_length(2, plan, &used, &pairs_used);
  plan->groups.size = used;
  plan->pairs.size = pairs_used;
  return true;
}

// The kernel's form of an op.
column_run column_run_of(const random_op& op) {
  column_run run = {op.jump.multiplier, op.jump.increment, op.record_offset, op.length,
                    run_text::letters,  op.text_index,     op.text_offset,   op.width};
  switch (op.kind) {
    case random_op_kind::letters:
      break;
    case random_op_kind::wide_digits:
      run.text = run_text::five_digits;
      break;
    case random_op_kind::narrow_digits:
      run.text = run_text::narrow_digits;
      break;
  }
  return run;
}

// Plans short lines where the kernel builds them whole and every run of
// columns is one they hold. False when no memory can be had.
bool make_short_lines(const record_layout& layout, random_plan* plan) {
  const int line_length = layout.record_length + 2;
  // Where a line holds one run, one store per line is faster, and row
  // groups are faster still. Median user seconds of 7 runs with -f/dev/null,
  // short lines against the other paths: 200000000 lines of -r -l3 1:1 2:1
  // 3:1, 0.26 against 0.46; of -r -l10 1:3 4:1 5:3, 0.39 against 0.68;
  // 100000000 of -r -l8 with eight fields one wide, 0.46 against 0.65; of
  // -r -l20 1:5 6:2 8:2 10:5, 0.39 against 0.45; 200000000 of -r -l5, 0.22
  // against 0.19; 50000000 of sixteen fields one wide (a row group), 0.86
  // against 0.41.
  if (!abilities_of(plan->kernel).short_lines || line_length > short_line_bytes || plan->groups.size != 0 ||
      plan->pairs.size != 0 || plan->ops.size < 2) {
    return true;
  }
  short_line_column columns[short_line_bytes];
  int count = 0;
  for (const random_op& op : plan->ops) {
    short_line_column& column = columns[count++];
    column = {op.jump.multiplier, op.jump.increment, op.record_offset, op.length, 0, short_text::letter};
    switch (op.kind) {
      case random_op_kind::letters:
        break;
      case random_op_kind::wide_digits:
        column.text = short_text::five_digits;
        column.first_char = static_cast<std::uint8_t>(op.text_index);
        break;
      case random_op_kind::narrow_digits:
        if (op.width > 2) return true;
        column.text = op.width == 1 ? short_text::one_digit : short_text::two_digits;
        column.first_char = static_cast<std::uint8_t>(op.text_offset);
        break;
    }
  }
  char line[short_line_bytes];
  lay_first_line(line, layout, true);
  short_line_plan short_plan;
  if (!plan_short_lines(columns, count, line, line_length, plan->record_jump, &short_plan)) {
    return true;
  }
  if (!allocate(&plan->short_lines, 1)) return false;
  plan->short_lines[0] = short_plan;
  return true;
}

}  // namespace

bool make_random_plan(const record_layout& layout, draw_kernel kernel, random_plan* plan) {
  plan->kernel = kernel;
  if (!allocate(&plan->ops, layout.segments.size) || !allocate(&plan->tables, 1)) return false;
  lay_five_digit_texts(plan->tables[0].texts);
  lay_letter_indexes(plan->tables[0].letters);
  // Each listed field takes one draw per record, in list order, whether it
  // shows or not.
  random_jump jump;
  int position = -1;
  std::size_t used = 0;
  for (const visible_field& field : layout.fields) {
    for (; position < field.list_position; ++position) jump = extend_jump(jump);
    add_field_ops(layout, field, jump, plan, &used);
  }
  plan->ops.size = used;
  for (; position < layout.listed_fields - 1; ++position) jump = extend_jump(jump);
  plan->record_jump = jump;
  for (std::size_t r = 1; r < std::size(plan->line_jumps); ++r)
    plan->line_jumps[r] = compose_jumps(plan->line_jumps[r - 1], jump);
  if (!make_groups(plan) || !make_short_lines(layout, plan)) return false;
  if (plan->short_lines.items != nullptr) return true;
  take_zeros_into_digit_stores(plan);
  return make_narrow_texts(plan) && make_windows(layout.record_length + 2, plan);
}

void lay_random_constants(char* record, const record_layout& layout) {
  for (const visible_field& field : layout.fields) {
    switch (field.kind) {
      case field_kind::letters:
        continue;
      case field_kind::number:
        break;
    }
    const int varying = first_varying_position(field.width);
    for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
      const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
      const int zeros = std::clamp(varying - segment.text_offset, 0, segment.length);
      std::memset(record + segment.record_offset, '0', static_cast<std::size_t>(zeros));
    }
  }
}

void fill_random_block(const random_plan& plan, char* lines, int line_length, std::int64_t count, random_source* source,
                       std::uint32_t* states) {
  const draw_kernel kernel = plan.kernel;
  if (plan.short_lines.items != nullptr) {
    return fill_short_lines(kernel, plan.short_lines[0], lines, count, &source->state);
  }
  // A tile of lines by a window of columns at a time, so that every run of
  // columns finds the lines, and their start states, still in the
  // first-level cache.
  const std::int64_t tile = plan.tile_lines;
  const draw_tables tables = {plan.tables[0].texts, plan.tables[0].letters, plan.narrow_texts.items};
  for (std::int64_t first = 0; first < count; first += tile) {
    char* tile_lines = lines + first * line_length;
    const std::int64_t tile_count = std::min(tile, count - first);
    source->state = lay_line_states(kernel, source->state, plan.line_jumps, tile_count, states);
    fill_row_groups(kernel, plan.groups.items, plan.groups.size, tables, tile_lines, line_length, tile_count, states);
    fill_row_pairs(kernel, plan.pairs.items, plan.pairs.size, tables, tile_lines, line_length, tile_count, states);
    std::size_t op_index = 0;
    for (const std::uint32_t window_end : plan.window_ends) {
      for (; op_index < window_end; ++op_index) {
        fill_column(kernel, column_run_of(plan.ops[op_index]), tables, tile_lines, line_length, tile_count, states);
      }
    }
  }
}
