// many_writers/writer_arguments.cc: recgen-mpi's own first argument, read before recgen's arguments.
#include "many_writers/writer_arguments.h"

#include <cstdint>
#include <cstring>

#include "command_line/decimal_reading.h"

namespace {

// Takes a leading "--parts" or "--part R/N" off the command line and leaves recgen's arguments as
// a shifted view of the same argv, copying nothing. This bound on R and N lets both be cast to int
// without loss.
constexpr std::int64_t max_parts = 2147483647;

// A run of decimal digits, not empty, at most max_parts.
bool read_count_of_parts(const char* text, const char* end, std::int64_t* value) {
  if (text == end) return false;
  const char* after = nullptr;
  *value = read_leading_digits(text, &after);
  // Digits must reach `end`: in "3/8/2" the text after the first slash is "8/2", which stops early
  // and is refused.
  return after == end && *value <= max_parts;
}

// Reads "R/N" into *part and *parts.
bool read_part_of(const char* text, int* part, int* parts) {
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) return false;
  std::int64_t r = 0;
  std::int64_t n = 0;
  // R >= N also refuses N = 0, since R is at least 0.
  if (!read_count_of_parts(text, slash, &r) ||
      !read_count_of_parts(slash + 1, slash + 1 + std::strlen(slash + 1), &n) || r >= n) {
    return false;
  }
  *part = static_cast<int>(r);
  *parts = static_cast<int>(n);
  return true;
}

}  // namespace

bool read_writer_arguments(int argc, const char* const* argv, writer_arguments* arguments, run_failure* failure) {
  *arguments = {writer_mode::shared_file, 0, 1, argc, argv};
  if (argc < 2) return true;
  // "--parts" itself then stands in the program name's place; after "--part", R/N does.
  if (std::strcmp(argv[1], "--parts") == 0) {
    *arguments = {writer_mode::parts, 0, 1, argc - 1, argv + 1};
    return true;
  }
  if (std::strcmp(argv[1], "--part") != 0) return true;
  if (argc < 3) return failed(failure, 1, "The '--part' option requires R/N.\n");
  int part = 0;
  int parts = 1;
  if (!read_part_of(argv[2], &part, &parts)) return failed(failure, 1, invalid_part_message, argv[2]);
  *arguments = {writer_mode::one_part, part, parts, argc - 2, argv + 2};
  return true;
}
