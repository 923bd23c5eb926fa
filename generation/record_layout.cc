// generation/record_layout.cc: resolving overlapping fields into segments.
#include "generation/record_layout.h"

#include <algorithm>
#include <limits>

namespace {

// Turns the run's field list into the columns each field really shows. make_record_layout paints
// the fields into an array of column owners, walks its runs once to count segments per field and
// once to store them, then has collect_number_segments regroup the number segments by width. Field
// kinds come from list position alone: 0, 2, 4 and so on are letters, the odd ones numbers, and
// the single field of a plain run is a number.
field_kind kind_at(int list_position, bool is_plain) {
  return !is_plain && list_position % 2 == 0 ? field_kind::letters : field_kind::number;
}

// Calls each(k, column, end) for every run of columns [column, end) that
// the k-th listed field shows; owners[c] is 1 + the field that owns column
// c, 0 for none.
template <typename Each>
void for_each_run(const heap_array<int>& owners, Each each) {
  // Columns no field covers (owner 0) form runs too, but these are skipped. Neighbouring fields
  // never merge, since their owners differ.
  const int length = static_cast<int>(owners.size);
  for (int column = 0; column < length;) {
    const int owner = owners[static_cast<std::size_t>(column)];
    int end = column + 1;
    while (end < length && owners[static_cast<std::size_t>(end)] == owner) ++end;
    if (owner != 0) each(owner - 1, column, end);
    column = end;
  }
}

// Lists the segments of the number fields, widest field first (a narrower
// field shows only higher places of the same number), and the runs of them
// of one width.
bool collect_number_segments(std::size_t total, record_layout* layout) {
  // `total` must equal the number fields' segment count: it sizes both arrays and bounds the loop
  // over widths.
  if (!allocate(&layout->number_segments, total)) return false;
  std::size_t used = 0;
  for (const visible_field& field : layout->fields) {
    switch (field.kind) {
      case field_kind::letters:
        continue;
      case field_kind::number:
        break;
    }
    for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
      layout->number_segments[used++] = {layout->segments[static_cast<std::size_t>(s)], field.width};
    }
  }
  std::sort(layout->number_segments.begin(), layout->number_segments.end(),
            [](const number_segment& a, const number_segment& b) { return a.width > b.width; });
  if (!allocate(&layout->number_width_runs, total)) return false;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < total;) {
    const int width = layout->number_segments[i].width;
    number_width_run run = {width, static_cast<int>(i), 0, true};
    for (; i < total && layout->number_segments[i].width == width; ++i) {
      const text_segment& segment = layout->number_segments[i].segment;
      // One cut or partly hidden segment clears the flag for its whole width.
      run.is_whole = run.is_whole && segment.text_offset == 0 && segment.length == width;
    }
    run.end = static_cast<int>(i);
    layout->number_width_runs[runs++] = run;
  }
  layout->number_width_runs.size = runs;
  return true;
}

}  // namespace

// On false the layout may be partly filled.
bool make_record_layout(const run_settings& settings, record_layout* layout) {
  const bool is_plain = settings.fields.count == 0;
  layout->record_length = settings.record_length;
  layout->listed_fields = is_plain ? 1 : static_cast<int>(settings.fields.count);
  layout->narrowest_number = std::numeric_limits<int>::max();

  const auto listed_count = static_cast<std::size_t>(layout->listed_fields);
  heap_array<field_spec> listed;
  heap_array<int> owners;
  heap_array<int> run_counts;
  heap_array<int> next_segment;
  if (!allocate(&listed, listed_count) || !allocate(&owners, static_cast<std::size_t>(layout->record_length)) ||
      !allocate(&run_counts, listed_count) || !allocate(&next_segment, listed_count)) {
    return false;
  }
  if (is_plain) {
    // The clamp keeps the owner fill below inside a record shorter than the plain number.
    listed[0] = {0, static_cast<std::int16_t>(std::min<int>(plain_number_width, layout->record_length))};
  } else {
    std::size_t k = 0;
    for (const field_node* node = settings.fields.head; node != nullptr; node = node->next) listed[k++] = *node->field;
  }

  // The owner of each column is the last field in the list that covers it.
  for (std::size_t k = 0; k < listed_count; ++k) {
    // Later fields overwrite earlier ones. With field 0 on columns 0 to 9 and field 1 on 3 to 5,
    // owners read 1112221111, so field 0 gets two segments, at text offsets 0 and 6.
    std::fill_n(owners.begin() + listed[k].offset, listed[k].width, static_cast<int>(k) + 1);
  }
  for_each_run(owners, [&](int k, int, int) { ++run_counts[static_cast<std::size_t>(k)]; });

  // Each owner's segments stand together, in list order of the owners.
  std::size_t segment_total = 0;
  std::size_t visible_total = 0;
  for (std::size_t k = 0; k < listed_count; ++k) {
    // Run counts 2, 0, 1 give starts 0, 2, 2 and a total of 3.
    next_segment[k] = static_cast<int>(segment_total);
    segment_total += static_cast<std::size_t>(run_counts[k]);
    if (run_counts[k] > 0) ++visible_total;
  }
  if (!allocate(&layout->segments, segment_total) || !allocate(&layout->fields, visible_total)) return false;
  for_each_run(owners, [&](int k, int column, int end) {
    const auto owner = static_cast<std::size_t>(k);
    layout->segments[static_cast<std::size_t>(next_segment[owner]++)] = {column, end - column,
                                                                         column - listed[owner].offset};
  });

  std::size_t visible = 0;
  std::size_t number_total = 0;
  for (std::size_t k = 0; k < listed_count; ++k) {
    // A fully covered field gets no entry, yet the others keep their list positions, by which
    // make_random_plan still counts its draw.
    if (run_counts[k] == 0) continue;
    const int position = static_cast<int>(k);
    const field_kind kind = kind_at(position, is_plain);
    // A plain number keeps its full width even when the record cuts it short, so its segment then
    // isn't whole.
    const int width = is_plain ? plain_number_width : listed[k].width;
    // Storing the segments moved next_segment to the field's end, so subtracting its count gives
    // the first one again.
    layout->fields[visible++] = {width, kind, position, next_segment[k] - run_counts[k], run_counts[k]};
    switch (kind) {
      case field_kind::letters:
        break;
      case field_kind::number:
        // Stays at the int maximum when no number field shows.
        layout->narrowest_number = std::min(layout->narrowest_number, width);
        number_total += static_cast<std::size_t>(run_counts[k]);
        break;
    }
  }
  return collect_number_segments(number_total, layout);
}

// Looks at visible fields only: a letter field wholly covered by later ones doesn't make
// shape_sequential size blocks in units of letter_count lines.
bool has_letters(const record_layout& layout) {
  for (const visible_field& field : layout.fields) {
    switch (field.kind) {
      case field_kind::letters:
        return true;
      case field_kind::number:
        break;
    }
  }
  return false;
}
