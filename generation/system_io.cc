// generation/system_io.cc: POSIX versions of the tool's system calls.
#include "generation/system_io.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int first_free_descriptor = 3;  // above standard input, output and error

}  // namespace

void ignore_broken_pipe_and_file_size_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

bool is_descriptor_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

bool is_terminal(int fd) { return isatty(fd) == 1; }

int create_output_file(const char* path, int* error) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) {
    *error = errno;
    return -1;
  }
  if (fd < first_free_descriptor) {
    // Standard output was closed: the marks must not land in the file.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, first_free_descriptor);
    if (moved == -1) *error = errno;
    close(fd);
    return moved;
  }
  return fd;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool close_file(int fd) { return close(fd) == 0; }

const char* system_error_text(int error) { return std::strerror(error); }
