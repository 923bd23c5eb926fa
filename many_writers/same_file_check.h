// many_writers/same_file_check.h: a random token that tells whether every rank sees the one file that rank 0 created.
#ifndef RECGEN_MANY_WRITERS_SAME_FILE_CHECK_H_
#define RECGEN_MANY_WRITERS_SAME_FILE_CHECK_H_

#include <cstddef>

// Bytes that no other run writes at the start of a file: rank 0 writes them
// into the file it created, and a rank on a node where that path is another
// file (or none) does not find them.
struct file_token {
  static constexpr std::size_t size = 16;
  char bytes[size] = {};
};

file_token new_file_token();

// True when data[0, size) starts with `token`.
bool starts_with_token(const char* data, std::size_t size, const file_token& token);

#endif  // RECGEN_MANY_WRITERS_SAME_FILE_CHECK_H_
