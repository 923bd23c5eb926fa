// command_line/command_line.cc: the options pass, then the count and field pass.
#include "command_line/command_line.h"

#include <cstdint>

#include "command_line/decimal_reading.h"
#include "command_line/field_spec.h"

namespace {

// Turns the arguments into run settings in two passes over the same list. The options go first
// because parse_field_spec is given the record length, so a "-l" after the fields still applies to
// them. Each reader returns false once it has filled in the failure, and that ends the reading at
// once.
bool is_option(const char* argument) { return argument[0] == '-'; }

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool read_length_option(const char* argument, run_settings* settings, run_failure* failure) {
  if (!is_digit(argument[2])) return failed(failure, 1, "The '-l' option requires a length.\n");
  // A number too long for 64 bits comes back capped rather than wrapped, so the limit below still
  // refuses it, ahead of the narrowing cast.
  const std::int64_t length = read_leading_digits(argument + 2);
  if (length == 0 || length > max_record_length) return failed(failure, 1, "Invalid length: %s\n", argument);
  settings->record_length = static_cast<std::int16_t>(length);
  return true;
}

bool read_option(const char* argument, run_settings* settings, run_failure* failure) {
  switch (lower_ascii(argument[1])) {
    case 'f':
      settings->output_path = argument + 2;
      return true;
    case 'l':
      return read_length_option(argument, settings, failure);
    case 'r':
      settings->random_mode = true;
      return true;
    default:
      // A lone "-" ends up here too, its second character being the terminator.
      return failed(failure, 1, "Invalid option: %s\n%s", argument, usage_line);
  }
}

bool read_count(const char* argument, run_settings* settings, run_failure* failure) {
  const std::int64_t count = read_leading_digits(argument);
  if (count > max_record_count) return failed(failure, 1, "Invalid count: %s\n", argument);
  settings->record_count = static_cast<std::int32_t>(count);
  return true;
}

}  // namespace

bool read_command_line(int argc, const char* const* argv, run_settings* settings, run_failure* failure) {
  *settings = run_settings{};
  field_list_init(&settings->fields);
  if (argc < 2) return failed(failure, 1, usage_line);

  for (int i = 1; i < argc; ++i) {
    if (is_option(argv[i]) && !read_option(argv[i], settings, failure)) return false;
  }
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (is_option(argument)) continue;
    // A count of 0 stands for none read yet: after "100", a further "200" goes to
    // parse_field_spec, while after "0" it is read as the count.
    const bool accepted = settings->record_count == 0 && is_all_digits(argument)
                              ? read_count(argument, settings, failure)
                              : parse_field_spec(argument, &settings->fields, settings->record_length, failure);
    if (!accepted) return false;
  }
  return true;
}
