// command_line/command_line.cc: the options pass, then the count and field pass.
#include "command_line/command_line.h"

#include <cstdint>
#include <cstdio>

#include "command_line/decimal_text.h"
#include "command_line/fail.h"

namespace {

bool is_option(const char* argument) { return argument[0] == '-'; }

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void read_length_option(const char* argument, run_settings* settings) {
  if (!is_digit(argument[2])) fail(1, "The '-l' option requires a length.\n");
  const std::int64_t length = read_leading_digits(argument + 2);
  if (length == 0 || length > max_record_length) fail(1, "Invalid length: %s\n", argument);
  settings->record_length = static_cast<std::int16_t>(length);
}

void read_option(const char* argument, run_settings* settings) {
  switch (lower_ascii(argument[1])) {
    case 'f':
      settings->output_path = argument + 2;
      break;
    case 'l':
      read_length_option(argument, settings);
      break;
    case 'r':
      settings->random_mode = true;
      break;
    default:
      std::fprintf(stderr, "Invalid option: %s\n", argument);
      usage();
  }
}

void read_count(const char* argument, run_settings* settings) {
  const std::int64_t count = read_leading_digits(argument);
  if (count > max_record_count) fail(1, "Invalid count: %s\n", argument);
  settings->record_count = static_cast<std::int32_t>(count);
}

}  // namespace

void usage() { fail(1, "USAGE: recgen [-r] [-f file_name] count\n"); }

run_settings parse_command_line(int argc, const char* const* argv) {
  run_settings settings;
  read_command_line(argc, argv, &settings);
  return settings;
}

void read_command_line(int argc, const char* const* argv, run_settings* settings) {
  *settings = run_settings{};
  field_list_init(&settings->fields);
  if (argc < 2) usage();

  for (int i = 1; i < argc; ++i) {
    if (is_option(argv[i])) read_option(argv[i], settings);
  }
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (is_option(argument)) continue;
    if (settings->record_count == 0 && is_all_digits(argument)) {
      read_count(argument, settings);
    } else {
      parse_field_spec(argument, &settings->fields, settings->record_length);
    }
  }
}
