// system/system_io_posix.cc: POSIX versions of the tool's system calls.
// File offsets of 64 bits on 32-bit systems too, for files past 2 GiB.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier): the C library asks for this name

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "system/processor_quota.h"
#include "system/system_io.h"

static_assert(sizeof(off_t) >= 8, "files past 2 GiB need 64-bit file offsets");

namespace {

constexpr int first_free_descriptor = 3;  // above standard input, output and error

// Opens the null device on each of descriptors 0 to 2 that is closed, so
// that the data file can take none of them: the marks must never land in
// it. Whether this succeeds is checked by the caller on the file's own
// descriptor.
void occupy_standard_descriptors() {
  for (;;) {
    const int fd = open("/dev/null", O_RDWR);
    if (fd < 0) return;
    if (fd >= first_free_descriptor) {
      close(fd);
      return;
    }
  }
}

// fd itself, or where it is one of the standard descriptors, a copy above
// them (fd closed); -1 with the error number in *error where none can be had.
int above_standard_descriptors(int fd, int* error) {
  if (fd >= first_free_descriptor) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, first_free_descriptor);
  if (moved == -1) *error = errno;
  close(fd);
  return moved;
}

}  // namespace

void ignore_broken_pipe_and_file_size_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void use_arguments_as_typed(int*, char***) {}

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool is_regular_file(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

std::int64_t regular_file_size(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size;
}

namespace {

void set_identity(const struct stat& status, file_identity* identity) {
  identity->kind = S_ISREG(status.st_mode)                                ? file_kind::regular
                   : S_ISDIR(status.st_mode)                              ? file_kind::directory
                   : S_ISCHR(status.st_mode)                              ? file_kind::character_device
                   : S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ? file_kind::fifo_or_socket
                                                                          : file_kind::other;
  identity->device = static_cast<std::uint64_t>(status.st_dev);
  identity->inode = static_cast<std::uint64_t>(status.st_ino);
  identity->size = static_cast<std::int64_t>(status.st_size);
  identity->changed_nanoseconds =
      static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + static_cast<std::int64_t>(status.st_ctim.tv_nsec);
}

}  // namespace

bool identify_file(int fd, file_identity* identity, int* error) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    *error = errno;
    return false;
  }
  set_identity(status, identity);
  return true;
}

bool identify_path(const char* path, file_identity* identity, int* error) {
  struct stat status {};
  if (stat(path, &status) != 0) {
    *error = errno;
    return false;
  }
  set_identity(status, identity);
  return true;
}

bool is_missing_file_error(int error) { return error == ENOENT; }

namespace {

struct thread_start {
  void (*body)(void*);
  void* context;
};

void* run_thread(void* start) {
  const thread_start what = *static_cast<thread_start*>(start);
  delete static_cast<thread_start*>(start);
  what.body(what.context);
  return nullptr;
}

}  // namespace

bool start_thread(void (*body)(void*), void* context, std::size_t stack_bytes, started_thread* thread) {
  auto* start = new (std::nothrow) thread_start{body, context};
  auto* handle = new (std::nothrow) pthread_t;
  pthread_attr_t attributes;
  bool started = start != nullptr && handle != nullptr && pthread_attr_init(&attributes) == 0;
  if (started) {
    const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    if (stack_bytes < least) stack_bytes = least;
    started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
              pthread_create(handle, &attributes, run_thread, start) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    delete start;
    delete handle;
    return false;
  }
  thread->handle = handle;
  return true;
}

void join_thread(started_thread* thread) {
  auto* handle = static_cast<pthread_t*>(thread->handle);
  pthread_join(*handle, nullptr);
  delete handle;
  thread->handle = nullptr;
}

namespace {

// Reads fd to its end into text[0, capacity); false where it holds more
// or a read fails.
bool read_to_end(int fd, char* text, std::size_t capacity, std::size_t* size) {
  *size = 0;
  for (;;) {
    if (*size == capacity) {
      char more;
      return read(fd, &more, 1) == 0;
    }
    const ssize_t got = read(fd, text + *size, capacity - *size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    *size += static_cast<std::size_t>(got);
  }
}

// A file of /proc or /sys whole (their sizes say nothing).
bool read_small_file(void*, const char* path, char* text, std::size_t capacity, std::size_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = read_to_end(fd, text, capacity, size);
  close(fd);
  return whole;
}

// The processors that the process's cgroups allow it; 0: no limit, or
// where the files can't be read (in memory that a limit may deny: then the
// run's own memory fails, where it says so).
int cgroup_limit() {
#ifdef __linux__
  // The texts in memory of their own, not on the stack: under an address
  // space limit the stack may not grow. The mount table of a host of many
  // containers runs to megabytes.
  constexpr std::size_t own_capacity = std::size_t{16} << 10;
  for (std::size_t capacity = std::size_t{64} << 10; capacity <= (std::size_t{16} << 20); capacity *= 4) {
    char* texts = static_cast<char*>(std::malloc(own_capacity + capacity));
    if (texts == nullptr) return 0;
    std::size_t own_size = 0;
    std::size_t size = 0;
    int limit = 0;
    if (!read_small_file(nullptr, "/proc/self/cgroup", texts, own_capacity, &own_size)) {
      limit = 0;
    } else if (read_small_file(nullptr, "/proc/self/mountinfo", texts + own_capacity, capacity, &size)) {
      limit = cgroup_processor_limit(std::string_view(texts, own_size), std::string_view(texts + own_capacity, size),
                                     read_small_file, nullptr);
    } else {
      limit = -1;  // a larger table
    }
    std::free(texts);
    if (limit >= 0) return limit;
  }
#endif
  return 0;
}

int within_limit(int processors) {
  const int limit = cgroup_limit();
  return limit > 0 && limit < processors ? limit : processors;
}

int online_processor_count() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace

int usable_processor_count() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return within_limit(count);
  }
#endif
  return within_limit(online_processor_count());
}

int machine_processor_count() { return within_limit(online_processor_count()); }

bool seek_input(int fd, std::int64_t offset) { return lseek(fd, offset, SEEK_SET) == offset; }

int create_output_file(const char* path, int* error) {
  occupy_standard_descriptors();
  // Truncating only once the descriptor is known to be above the standard
  // ones: where the null device could not be had, one of them may come
  // back, and moving it may fail.
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  if (fcntl(0, F_GETFD) == -1 || fcntl(1, F_GETFD) == -1 || fcntl(2, F_GETFD) == -1) flags &= ~O_TRUNC;
  int fd;
  do {
    fd = open(path, flags, 0666);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) {
    *error = errno;
    return -1;
  }
  fd = above_standard_descriptors(fd, error);
  if (fd == -1) return -1;
  if ((flags & O_TRUNC) == 0 && ftruncate(fd, 0) != 0 && errno != EINVAL) {
    *error = errno;
    close(fd);
    return -1;
  }
  return fd;
}

int open_output_file_as_it_is(const char* path, bool may_create, bool* created, int* error) {
  occupy_standard_descriptors();
  int fd = -1;
  // A new file first, to know that this run made it; else the one there.
  if (may_create) {
    do {
      fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd == -1 && errno == EINTR);
  }
  *created = fd != -1;
  if (fd == -1 && (!may_create || errno == EEXIST)) {
    do {
      fd = open(path, O_WRONLY | O_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
  }
  if (fd == -1) {
    *error = errno;
    return -1;
  }
  fd = above_standard_descriptors(fd, error);
  if (fd == -1 && *created) unlink(path);
  return fd;
}

bool write_all_at(int fd, std::int64_t offset, const char* data, std::size_t size, std::int64_t* written, int* error) {
  while (size > 0) {
    const ssize_t count = pwrite(fd, data, size, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      *error = count < 0 ? errno : EIO;
      return false;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
    offset += count;
    *written += count;
  }
  return true;
}

bool sync_file(int fd, int* error) {
  if (fsync(fd) == 0) return true;
  *error = errno;
  return false;
}

bool set_file_size(int fd, std::int64_t size, int* error) {
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) return true;
  *error = errno;
  return false;
}

bool remove_file(const char* path) { return unlink(path) == 0; }

bool write_all(int fd, const char* data, std::size_t size, int* error) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *error = written < 0 ? errno : EIO;  // no byte taken, and no reason given
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  int error = 0;
  return write_all(fd, data, size, &error);
}

int open_input_file(const char* path, int* error) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) *error = errno;
  return fd;
}

int open_standard_input() { return 0; }

std::int64_t read_some(int fd, char* data, std::size_t size, int* error) {
  for (;;) {
    const ssize_t got = read(fd, data, size);
    if (got >= 0) return got;
    if (errno != EINTR) {
      *error = errno;
      return -1;
    }
  }
}

bool close_file(int fd) { return close(fd) == 0; }

const char* system_error_text(int error) { return std::strerror(error); }
