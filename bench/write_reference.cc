// bench/write_reference.cc: the cost of storing bytes, against which recgen is measured.
// Writes `bytes` bytes to `path` from a buffer filled beforehand, in 1 MiB
// write calls, and does nothing else. With "touch", it also stores one byte
// in every 64 of the buffer before each write: the least that a generator
// whose output differs in every cache line from one write to the next has
// to do, so that recgen's plain records can be measured against it too.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const bool touch = argc == 4 && std::string(argv[3]) == "touch";
  if (argc != 3 && !touch) {
    std::fprintf(stderr, "usage: write_reference path bytes [touch]\n");
    return 2;
  }
  long long remaining = std::atoll(argv[2]);
  std::vector<char> block(1 << 20);
  std::memset(block.data(), '-', block.size());
  const int fd = open(argv[1], O_CREAT | O_TRUNC | O_WRONLY, 0666);
  if (fd < 0) return 1;
  for (char mark = 'a'; remaining > 0; mark = mark == 'z' ? 'a' : static_cast<char>(mark + 1)) {
    if (touch) {
      for (std::size_t i = 0; i < block.size(); i += 64) block[i] = mark;
    }
    const std::size_t size =
        remaining < static_cast<long long>(block.size()) ? static_cast<std::size_t>(remaining) : block.size();
    const ssize_t written = write(fd, block.data(), size);
    if (written <= 0) return 1;
    remaining -= written;
  }
  return close(fd) == 0 ? 0 : 1;
}
