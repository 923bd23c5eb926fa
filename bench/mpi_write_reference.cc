// bench/mpi_write_reference.cc: the cost of storing recgen-mpi's bytes from MPI ranks, against which recgen-mpi is
// measured. Usage: mpirun -n N mpi_write_reference shared|parts PATH RECORDS LINE_LENGTH Every rank writes the bytes of
// the range recgen-mpi's rank writes (records [r*C/N, (r+1)*C/N) of LINE_LENGTH bytes each) to the same file and
// offsets: "shared", through MPI-IO into PATH, which rank 0 creates (or empties) first and which ends at its exact
// size; "parts", with write(2) to PATH.R of its own. The bytes come from a buffer filled beforehand, in writes of
// recgen's block size; nothing else is done. Rank 0 gives the time from a barrier after the buffers are ready to one
// after the last close, on standard error, as the timed build of recgen-mpi does.
#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ranges/part_ranges.h"

namespace {

constexpr std::size_t block_size = 2 << 20;  // recgen's block_target_bytes

bool write_parts(const std::string& name, const std::vector<char>& block, long long bytes) {
  const int fd = open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0666);
  if (fd < 0) return false;
  while (bytes > 0) {
    const std::size_t size = static_cast<std::size_t>(std::min(bytes, static_cast<long long>(block.size())));
    const ssize_t written = write(fd, block.data(), size);
    if (written <= 0) return false;
    bytes -= written;
  }
  return close(fd) == 0;
}

bool write_shared(int rank, const char* path, const std::vector<char>& block, long long offset, long long bytes,
                  long long total) {
  if (rank == 0) {
    const int fd = open(path, O_CREAT | O_TRUNC | O_WRONLY, 0666);
    if (fd >= 0) close(fd);
  }
  MPI_Barrier(MPI_COMM_WORLD);
  MPI_File file;
  if (MPI_File_open(MPI_COMM_WORLD, path, MPI_MODE_WRONLY | MPI_MODE_CREATE, MPI_INFO_NULL, &file) != MPI_SUCCESS) {
    return false;
  }
  bool written = true;
  while (bytes > 0 && written) {
    const int size = static_cast<int>(std::min(bytes, static_cast<long long>(block.size())));
    MPI_Status status;
    int count = 0;
    written = MPI_File_write_at(file, offset, block.data(), size, MPI_BYTE, &status) == MPI_SUCCESS &&
              MPI_Get_count(&status, MPI_BYTE, &count) == MPI_SUCCESS && count == size;
    offset += size;
    bytes -= size;
  }
  written = MPI_File_set_size(file, total) == MPI_SUCCESS && written;
  return MPI_File_close(&file) == MPI_SUCCESS && written;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  if (argc == 2 && std::strcmp(argv[1], "empty") == 0) {
    MPI_Barrier(MPI_COMM_WORLD);
    MPI_Finalize();
    return 0;
  }
  if (argc != 5) {
    if (rank == 0) std::fprintf(stderr, "usage: mpi_write_reference shared|parts PATH RECORDS LINE_LENGTH\n");
    MPI_Finalize();
    return 2;
  }
  const bool parts = std::strcmp(argv[1], "parts") == 0;
  const long long records = std::atoll(argv[3]);
  const long long line_length = std::atoll(argv[4]);
  const record_range range = part_range(records, rank, ranks);
  std::vector<char> block(block_size);
  std::memset(block.data(), '-', block.size());
  const std::string name = part_file_name(argv[2], rank, ranks);

  MPI_Barrier(MPI_COMM_WORLD);
  const double started = MPI_Wtime();
  const bool written = parts ? write_parts(name, block, range.count * line_length)
                             : write_shared(rank, argv[2], block, range.first * line_length, range.count * line_length,
                                            records * line_length);
  int failed = written ? 0 : 1;
  int any_failed = 0;
  MPI_Allreduce(&failed, &any_failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Barrier(MPI_COMM_WORLD);
  if (rank == 0) std::fprintf(stderr, "writing seconds: %.6f\n", MPI_Wtime() - started);
  MPI_Finalize();
  return any_failed;
}
