// command_line/field_spec.cc: reading one field specification.
#include "command_line/field_spec.h"

#include <cstdint>
#include <cstdlib>

#include "command_line/decimal_reading.h"
#include "command_line/run_settings.h"

namespace {

constexpr const char* out_of_memory = "Insufficient memory for field entry.\n";

}  // namespace

bool read_field_spec(const char* argument, int record_length, field_spec* field, run_failure* failure) {
  const char* separator = nullptr;
  const std::int64_t offset = read_leading_digits(argument, &separator) - 1;
  std::int64_t width = 0;
  if (*separator == ':') {
    width = read_signed_number(separator + 1);
  } else if (*separator == '-') {
    width = read_signed_number(separator + 1) - offset;
  } else {
    return failed(failure, 2, "Invalid Field specification: %s\n", argument);
  }
  // A zero-width field may stand just past the last column.
  if (offset < 0 || width < 0 || width > max_field_width || offset + width > record_length) {
    return failed(failure, 2, "Field out of range: %s\n", argument);
  }
  field->offset = static_cast<std::int16_t>(offset);
  field->width = static_cast<std::int16_t>(width);
  return true;
}

bool parse_field_spec(const char* argument, field_list* list, int record_length, run_failure* failure) {
  // From malloc, which reports a failure by its result: new, even in its
  // nothrow form, raises an exception inside, and with the address space
  // used up that exception itself may find no memory.
  auto* field = static_cast<field_spec*>(std::malloc(sizeof(field_spec)));
  if (field == nullptr) return failed_for_memory(failure, out_of_memory);
  if (!read_field_spec(argument, record_length, field, failure)) {
    std::free(field);
    return false;
  }
  if (field_list_append(list, field) == nullptr) {
    std::free(field);
    return failed_for_memory(failure, out_of_memory);
  }
  return true;  // NOLINT(clang-analyzer-unix.Malloc): the list's node holds the entry now
}
