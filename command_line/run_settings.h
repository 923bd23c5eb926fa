// command_line/run_settings.h: everything the command line decided for one run.
#ifndef RECGEN_COMMAND_LINE_RUN_SETTINGS_H_
#define RECGEN_COMMAND_LINE_RUN_SETTINGS_H_

#include <cstdint>

#include "command_line/field_list.h"

constexpr int default_record_length = 10;
constexpr int max_record_length = 32767;
constexpr std::int32_t max_record_count = 2147483647;
constexpr int max_field_width = 99;

struct run_settings {
  std::int16_t record_length = default_record_length;
  bool random_mode = false;
  // Points into the argument list (or at the default); any length, as typed.
  const char* output_path = "test.dat";
  std::int32_t record_count = 0;  // 0 also means "no count seen yet"
  field_list fields;
};

#endif  // RECGEN_COMMAND_LINE_RUN_SETTINGS_H_
