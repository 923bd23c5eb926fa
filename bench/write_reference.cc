// bench/write_reference.cc: the cost of storing bytes, against which recgen is measured.
// Writes `bytes` bytes to `path` from a buffer filled beforehand, in 1 MiB
// write calls, and does nothing else.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_reference path bytes\n");
    return 2;
  }
  long long remaining = std::atoll(argv[2]);
  std::vector<char> block(1 << 20);
  std::memset(block.data(), '-', block.size());
  const int fd = open(argv[1], O_CREAT | O_TRUNC | O_WRONLY, 0666);
  if (fd < 0) return 1;
  while (remaining > 0) {
    const std::size_t size =
        remaining < static_cast<long long>(block.size()) ? static_cast<std::size_t>(remaining) : block.size();
    const ssize_t written = write(fd, block.data(), size);
    if (written <= 0) return 1;
    remaining -= written;
  }
  return close(fd) == 0 ? 0 : 1;
}
