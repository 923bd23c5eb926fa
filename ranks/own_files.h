// ranks/own_files.h: the files that one rank writes by itself (its part, a device written for every rank, the
// report), by descriptor: opened, written in order, sized and closed.
#ifndef RECGEN_RANKS_OWN_FILES_H_
#define RECGEN_RANKS_OWN_FILES_H_

#include <cstddef>
#include <cstdint>

// How a rank writes the files of its own. Each call is its system_io
// namesake's contract: a descriptor or -1 with *error set; false with
// *error set where the bytes, the size or the close did not take.
struct own_file_calls {
  int (*open)(const char* path, bool may_create, bool* created, int* error);
  bool (*write)(int fd, const char* data, std::size_t size, int* error);
  bool (*set_size)(int fd, std::int64_t size, int* error);
  bool (*close)(int fd);
};

// The system's: open_output_file_as_it_is, write_all, set_file_size, close_file.
extern const own_file_calls system_own_files;

#endif  // RECGEN_RANKS_OWN_FILES_H_
