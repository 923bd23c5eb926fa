// system/system_io.cc: what the system calls are used for alike on every
// system; the calls themselves are in system_io_posix.cc and
// system_io_windows.cc, one of which the build takes.
#include "system/system_io.h"

#include <cstring>

void write_failure(const run_failure& failure) {
  constexpr int standard_error = 2;
  write_failure(standard_error, failure);
}

void write_failure(int fd, const run_failure& failure) {
  const char* insertions[] = {failure.argument, failure.detail};
  int inserted = 0;
  const char* text = failure.message;
  for (const char* mark; (mark = std::strstr(text, "%s")) != nullptr && inserted < 2; text = mark + 2) {
    write_all(fd, text, static_cast<std::size_t>(mark - text));
    write_all(fd, insertions[inserted], std::strlen(insertions[inserted]));
    ++inserted;
  }
  write_all(fd, text, std::strlen(text));
}
