// many_writers/same_file_check.cc: a random token that tells whether every rank sees the one file that rank 0 created.
#include "many_writers/same_file_check.h"

#include <cstdint>
#include <cstring>
#include <random>

file_token new_file_token() {
  file_token token;
  std::random_device device;
  for (std::size_t i = 0; i < file_token::size; i += 4) {
    const std::uint32_t bits = device();
    std::memcpy(token.bytes + i, &bits, 4);
  }
  return token;
}

bool starts_with_token(const char* data, std::size_t size, const file_token& token) {
  return size >= file_token::size && std::memcmp(data, token.bytes, file_token::size) == 0;
}
