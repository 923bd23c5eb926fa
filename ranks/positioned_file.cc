// ranks/positioned_file.cc: the one file of a run as each rank writes it on every engine: its own descriptor, and the
// system's positioned writes.
#include "ranks/positioned_file.h"

#include <new>

#include "system/system_io.h"

namespace {

// The file's descriptor, kept as the handle.
int& fd_of(shared_file* file) { return *static_cast<int*>(file->handle); }

bool open_positioned(const char* path, shared_file* file, std::string* why) {
  auto* fd = new (std::nothrow) int(-1);
  if (fd == nullptr) {
    *why = "Insufficient memory!";
    return false;
  }
  bool created = false;
  int error = 0;
  *fd = open_output_file_as_it_is(path, false, &created, &error);
  if (*fd < 0) {
    delete fd;
    *why = system_error_text(error);
    return false;
  }
  file->handle = fd;
  return true;
}

bool write_positioned(shared_file* file, std::int64_t offset, const char* data, std::size_t size,
                      std::int64_t* written) {
  int error = 0;
  return write_all_at(fd_of(file), offset, data, size, written, &error);
}

bool sync_positioned(shared_file* file) {
  int error = 0;
  return sync_file(fd_of(file), &error);
}

bool size_positioned(shared_file* file, std::int64_t size) {
  int error = 0;
  return set_file_size(fd_of(file), size, &error);
}

bool close_positioned(shared_file* file) {
  const bool closed = close_file(fd_of(file));
  delete static_cast<int*>(file->handle);
  file->handle = nullptr;
  return closed;
}

}  // namespace

const shared_file_calls positioned_file_calls = {open_positioned, write_positioned, sync_positioned, size_positioned,
                                                 close_positioned};
