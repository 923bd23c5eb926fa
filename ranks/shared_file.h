// ranks/shared_file.h: the one file that every rank of a run writes, each rank through its own open of it, whatever
// engine holds it: opened, written at offsets, stored, sized and closed.
#ifndef RECGEN_RANKS_SHARED_FILE_H_
#define RECGEN_RANKS_SHARED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

struct shared_file;

// What an engine does with the file; the free functions below are how the
// programs call it.
struct shared_file_calls {
  // Opens the file that is at `path` (it exists: rank 0 made it) for
  // writing as it is; false, with a reason in *why, where it cannot.
  bool (*open)(const char* path, shared_file* file, std::string* why);
  // data[0, size) at `offset`, judged by the count written: *written grows
  // by the bytes known to be right.
  bool (*write_at)(shared_file* file, std::int64_t offset, const char* data, std::size_t size, std::int64_t* written);
  bool (*sync)(shared_file* file);
  bool (*set_size)(shared_file* file, std::int64_t size);
  bool (*close)(shared_file* file);
};

// One rank's own open of the file: the calls of the engine that opened it,
// and what that engine keeps of it.
struct shared_file {
  const shared_file_calls* calls = nullptr;
  void* handle = nullptr;  // the engine's own
};

// Opens the file at `path` through `calls` into *file.
inline bool open_shared_file(const shared_file_calls* calls, const char* path, shared_file* file, std::string* why) {
  file->calls = calls;
  return calls->open(path, file, why);
}
inline bool write_shared_at(shared_file* file, std::int64_t offset, const char* data, std::size_t size,
                            std::int64_t* written) {
  return file->calls->write_at(file, offset, data, size, written);
}
inline bool sync_shared(shared_file* file) { return file->calls->sync(file); }
inline bool set_shared_size(shared_file* file, std::int64_t size) { return file->calls->set_size(file, size); }
// Closes the file; its handle is given back, closed or not.
inline bool close_shared(shared_file* file) { return file->calls->close(file); }

#endif  // RECGEN_RANKS_SHARED_FILE_H_
