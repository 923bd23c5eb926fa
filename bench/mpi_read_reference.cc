// bench/mpi_read_reference.cc: the cost of reading reccheck-mpi's bytes from MPI ranks, against which reccheck-mpi is
// measured: cat of the same bytes by the same number of readers.
// Usage: mpirun -n N mpi_read_reference shared|parts|empty PATH
// "shared": rank r reads bytes [r*S/N, (r+1)*S/N) of PATH (of S bytes);
// "parts": rank r reads PATH.R whole, as recgen-mpi names the parts; both
// with read(2) into one 1 MiB buffer (reccheck's read size), and nothing
// else. "empty": MPI's start and end alone, for the memory of a rank that
// does nothing.
#include <fcntl.h>
#include <mpi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ranges/part_ranges.h"

namespace {

// Reads [offset, offset + bytes) of fd, or to its end. False when a read fails.
bool read_range(int fd, long long offset, long long bytes, std::vector<char>* buffer) {
  if (lseek(fd, offset, SEEK_SET) != offset) return false;
  while (bytes != 0) {
    const std::size_t wanted = bytes < 0 || static_cast<unsigned long long>(bytes) > buffer->size()
                                   ? buffer->size()
                                   : static_cast<std::size_t>(bytes);
    const ssize_t got = read(fd, buffer->data(), wanted);
    if (got < 0) return false;
    if (got == 0) break;
    if (bytes > 0) bytes -= got;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  const std::string mode = argc > 1 ? argv[1] : "";
  bool good = mode == "empty";
  if (argc == 3 && (mode == "shared" || mode == "parts")) {
    std::vector<char> buffer(std::size_t{1} << 20);
    const std::string path = mode == "parts" ? part_file_name(argv[2], rank, ranks) : argv[2];
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0) {
      const long long size = status.st_size;
      const long long first = mode == "parts" ? 0 : rank * size / ranks;
      const long long end = mode == "parts" ? size : (rank + 1LL) * size / ranks;
      good = read_range(fd, first, end - first, &buffer);
    }
    if (fd >= 0) close(fd);
  }
  int all = 0;
  int mine = good ? 1 : 0;
  MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (rank == 0 && all == 0) std::fprintf(stderr, "usage: mpi_read_reference shared|parts|empty PATH (readable)\n");
  MPI_Finalize();
  return all == 1 ? 0 : 1;
}
