// many_writers/same_file_check.cc: a random token that tells whether every rank sees the one file that rank 0 created.
#include "many_writers/same_file_check.h"

#include <cstdint>
#include <cstring>
#include <random>

#include "generation/system_io.h"

file_token new_file_token() {
  file_token token;
  std::random_device device;
  for (std::size_t i = 0; i < file_token::size; i += 4) {
    const std::uint32_t bits = device();
    std::memcpy(token.bytes + i, &bits, 4);
  }
  return token;
}

bool file_starts_with(const char* path, const file_token& token) {
  int error = 0;
  const int fd = open_input_file(path, &error);
  if (fd < 0) return false;
  char start[file_token::size];
  std::size_t got = 0;
  while (got < sizeof start) {
    const std::int64_t read = read_some(fd, start + got, sizeof start - got, &error);
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  close_file(fd);
  return got == sizeof start && std::memcmp(start, token.bytes, sizeof start) == 0;
}
