// generation/record_layout.cc: resolving overlapping fields into segments.
#include "generation/record_layout.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int no_field = -1;

struct listed_field {
  field_spec spec;
  random_jump draw_jump;
};

}  // namespace

record_layout make_record_layout(const run_settings& settings) {
  record_layout layout;
  layout.record_length = settings.record_length;
  layout.is_plain = settings.fields.count == 0;

  std::vector<listed_field> listed;
  random_jump jump;
  if (layout.is_plain) {
    jump = extend_jump(jump);
    listed.push_back({{0, static_cast<std::int16_t>(std::min<int>(plain_number_width, layout.record_length))}, jump});
  } else {
    listed.reserve(settings.fields.count);
    for (const field_node* node = settings.fields.head; node != nullptr; node = node->next) {
      jump = extend_jump(jump);
      listed.push_back({*node->field, jump});
    }
  }
  layout.record_jump = jump;
  layout.narrowest_number = std::numeric_limits<int>::max();

  // The owner of each column is the last field in the list that covers it.
  std::vector<int> owner(static_cast<std::size_t>(layout.record_length), no_field);
  for (std::size_t k = 0; k < listed.size(); ++k) {
    const field_spec& spec = listed[k].spec;
    std::fill_n(owner.begin() + spec.offset, spec.width, static_cast<int>(k));
  }

  // Gather each owner's runs of columns, in list order of the owners.
  std::vector<std::vector<text_segment>> runs(listed.size());
  for (int column = 0; column < layout.record_length;) {
    const int k = owner[static_cast<std::size_t>(column)];
    int end = column + 1;
    while (end < layout.record_length && owner[static_cast<std::size_t>(end)] == k) ++end;
    if (k != no_field) {
      runs[static_cast<std::size_t>(k)].push_back(
          {column, end - column, column - listed[static_cast<std::size_t>(k)].spec.offset});
    }
    column = end;
  }

  for (std::size_t k = 0; k < listed.size(); ++k) {
    if (runs[k].empty()) continue;
    const bool is_letter = !layout.is_plain && k % 2 == 0;
    const int width = layout.is_plain ? plain_number_width : listed[k].spec.width;
    layout.fields.push_back({width, is_letter, static_cast<int>(layout.segments.size()),
                             static_cast<int>(runs[k].size()), listed[k].draw_jump});
    layout.segments.insert(layout.segments.end(), runs[k].begin(), runs[k].end());
    if (!is_letter) layout.narrowest_number = std::min(layout.narrowest_number, width);
  }
  return layout;
}
