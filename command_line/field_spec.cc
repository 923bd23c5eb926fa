// command_line/field_spec.cc: reading one field specification.
#include <cstdint>
#include <memory>
#include <new>

#include "command_line/command_line.h"
#include "command_line/decimal_text.h"
#include "command_line/fail.h"
#include "command_line/run_settings.h"

namespace {

constexpr const char* out_of_memory = "Insufficient memory for field entry.\n";

}  // namespace

void parse_field_spec(const char* argument, field_list* list, int record_length) {
  const char* separator = nullptr;
  const std::int64_t start = read_leading_digits(argument, &separator);

  // Owned here until the list takes it; the fuzzing build unwinds through
  // the failures below.
  std::unique_ptr<field_spec> field(new (std::nothrow) field_spec);
  if (field == nullptr) fail(1, out_of_memory);

  const std::int64_t offset = start - 1;
  std::int64_t width = 0;
  if (*separator == ':') {
    width = read_signed_number(separator + 1);
  } else if (*separator == '-') {
    width = read_signed_number(separator + 1) - offset;
  } else {
    fail(2, "Invalid Field specification: %s\n", argument);
  }

  // A zero-width field may stand just past the last column.
  if (offset < 0 || width < 0 || width > max_field_width || offset + width > record_length) {
    fail(2, "Field out of range: %s\n", argument);
  }
  field->offset = static_cast<std::int16_t>(offset);
  field->width = static_cast<std::int16_t>(width);

  if (field_list_append(list, field.get()) == nullptr) fail(1, out_of_memory);
  static_cast<void>(field.release());  // the list holds it now
}
