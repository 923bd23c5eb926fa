// many_writers/one_part.cc: one part of a run split among N writers, written by this process alone.
#include "many_writers/one_part.h"

#include <string>

#include "generation/generate_file.h"
#include "many_writers/part_ranges.h"

int write_one_part(const run_settings& settings, int part, int parts, run_failure* failure) {
  const record_range range = part_range(settings.record_count, part, parts);
  // Kept for the whole process: a failure's message names it.
  static std::string name;
  name = part_file_name(settings.output_path, part, parts);
  run_settings part_settings = settings;
  part_settings.record_count = static_cast<std::int32_t>(range.count);
  part_settings.output_path = name.c_str();
  run_shape shape;
  shape.first_record = range.first;
  return generate_file(part_settings, failure, shape);
}
