// generation/kernels/short_lines.cc: planning short random lines, sixteen at a time as byte shuffles of texts.
#include "generation/kernels/short_lines.h"

#include <algorithm>

bool plan_short_lines(const short_line_column* columns, int column_count, const char* line, int line_length,
                      random_jump record_jump, short_line_plan* plan) {
  if (line_length > short_line_bytes || column_count > short_line_bytes) return false;
  plan->line_length = line_length;
  plan->run_count = column_count;
  // Each column of a line: the run that fills it, or -1.
  int run_of[short_line_bytes];
  std::fill(run_of, run_of + line_length, -1);
  int sources = 0;
  for (int i = 0; i < column_count; ++i) {
    const short_line_column& column = columns[i];
    for (int k = 0; k < column.length; ++k) run_of[column.record_offset + k] = i;
    plan->runs[i] = {column.multiplier, column.increment, column.text, static_cast<std::uint8_t>(sources)};
    switch (column.text) {
      case short_text::letter:
      case short_text::one_digit:
        sources += 1;  // line r's character in byte r
        break;
      case short_text::two_digits:
        sources += 2;  // lines 8s to 8s + 7 in register s, two bytes each
        break;
      case short_text::five_digits:
        sources += 8;  // lines 2s and 2s + 1 in register s, eight bytes each
        break;
    }
    if (sources > short_line_sources) return false;
  }
  // Which register and byte hold the character at `column` of line r.
  const auto source_of = [&](int r, int column, int* source, int* byte) {
    const short_line_column& run = columns[run_of[column]];
    const int k = run.first_char + column - run.record_offset;
    *source = plan->runs[run_of[column]].first_source;
    switch (run.text) {
      case short_text::letter:
      case short_text::one_digit:
        *byte = r;
        break;
      case short_text::two_digits:
        *source += r / 8;
        *byte = 2 * (r % 8) + k;
        break;
      case short_text::five_digits:
        *source += r / 2;
        *byte = 8 * (r % 2) + k;
        break;
    }
  };
  // The registers each piece takes bytes from, and which bytes.
  int piece_sources[short_line_bytes][16];
  int source_counts[short_line_bytes] = {};
  std::uint8_t masks[short_line_bytes][16][16];
  int most = 1;
  for (int piece = 0; piece < line_length; ++piece) {
    for (int b = 0; b < 16; ++b) {
      const int at = 16 * piece + b;
      const int r = at / line_length;
      const int column = at % line_length;
      plan->constants[at] = run_of[column] < 0 ? line[column] : '\0';
      if (run_of[column] < 0) continue;
      int source = 0;
      int byte = 0;
      source_of(r, column, &source, &byte);
      int& count = source_counts[piece];
      int e = 0;
      while (e < count && piece_sources[piece][e] != source) ++e;
      if (e == count) {
        piece_sources[piece][count++] = source;
        std::fill(masks[piece][e], masks[piece][e] + 16, 0x80);
      }
      masks[piece][e][b] = static_cast<std::uint8_t>(byte);
    }
    most = std::max(most, source_counts[piece]);
  }
  plan->piece_entries = most;
  for (int piece = 0; piece < line_length; ++piece) {
    for (int e = 0; e < most; ++e) {
      const int entry = piece * most + e;
      const bool used = e < source_counts[piece];
      plan->entry_offsets[entry] = static_cast<std::uint16_t>(used ? 16 * piece_sources[piece][e] : 0);
      if (used) {
        std::copy(masks[piece][e], masks[piece][e] + 16, plan->entry_masks[entry]);
      } else {
        std::fill(plan->entry_masks[entry], plan->entry_masks[entry] + 16, 0x80);
      }
    }
  }
  random_jump line_jump;
  for (int r = 0; r < 16; ++r) {
    plan->line_multipliers[r] = line_jump.multiplier;
    plan->line_increments[r] = line_jump.increment;
    line_jump = compose_jumps(line_jump, record_jump);
  }
  plan->sixteen_multiplier = line_jump.multiplier;
  plan->sixteen_increment = line_jump.increment;
  return true;
}
