// ranks/own_files.cc: the system's way to the files that one rank writes by itself.
#include "ranks/own_files.h"

#include "system/system_io.h"

namespace {

bool write_all_of(int fd, const char* data, std::size_t size, int* error) { return write_all(fd, data, size, error); }

}  // namespace

const own_file_calls system_own_files = {open_output_file_as_it_is, write_all_of, set_file_size, close_file};
