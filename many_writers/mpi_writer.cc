// many_writers/mpi_writer.cc: the ranks of an MPI run, each writing its own range of the records.
// Every MPI call of recgen-mpi is here. The program sets no MPI parameters
// (transport, io component): the user's environment decides.
#include "many_writers/mpi_writer.h"

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "generation/generate_file.h"
#include "generation/generation_run.h"
#include "generation/progress_marks.h"
#include "generation/system_io.h"
#include "many_writers/part_ranges.h"
#include "many_writers/same_file_check.h"

namespace {

constexpr const char* creation_message = "I can't create output file: %s: %s\n";

struct rank_world {
  int rank = 0;
  int size = 1;
};

bool on_every_rank(bool value) {
  int mine = value ? 1 : 0;
  int all = 0;
  MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return all == 1;
}

int highest_status(int status) {
  int highest = 0;
  MPI_Allreduce(&status, &highest, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  return highest;
}

// The lowest rank for which `failed` holds, or world.size for none.
int lowest_failing_rank(const rank_world& world, bool failed) {
  int mine = failed ? world.rank : world.size;
  int lowest = world.size;
  MPI_Allreduce(&mine, &lowest, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return lowest;
}

// Rank 0 writes the message; every rank waits for it, since a message
// written after the other ranks have ended may be lost with them.
int end_with(const rank_world& world, const run_failure& failure) {
  if (world.rank == 0) write_failure(failure);
  MPI_Barrier(MPI_COMM_WORLD);
  return failure.status;
}

int write_parts(const rank_world& world, const run_settings& settings, generation_run* run) {
  // Kept for the whole process: a failure's message may name it.
  static std::string name;
  name = part_file_name(settings.output_path, world.rank, world.size);
  int error = 0;
  const int fd = create_output_file(name.c_str(), &error);
  const int lowest = lowest_failing_rank(world, fd < 0);
  if (lowest < world.size) {
    if (fd >= 0) close_file(fd);
    MPI_Bcast(&error, 1, MPI_INT, lowest, MPI_COMM_WORLD);
    name = part_file_name(settings.output_path, lowest, world.size);
    run_failure failure;
    failed(&failure, 1, creation_message, name.c_str(), system_error_text(error));
    return end_with(world, failure);
  }
  return highest_status(write_prepared_run(run, fd));
}

// Empties the file rank 0 created; best effort, on the way out.
void empty_file(const char* path) {
  int error = 0;
  const int fd = create_output_file(path, &error);
  if (fd >= 0) close_file(fd);
}

// What rank 0 found when it created the shared file, for every rank.
struct shared_file_start {
  int error = 0;          // of open(2), 0 when the file was created
  int token_written = 0;  // the token is in the file and the file closed
  file_token token;
};

// Rank 0 creates (or empties) the file with open(2), whose failure has the
// system's text (MPI-IO's errors carry no errno), and writes a new token
// at its start for the other ranks to find.
shared_file_start start_shared_file(const rank_world& world, const char* path) {
  shared_file_start start;
  if (world.rank == 0) {
    const int fd = create_output_file(path, &start.error);
    if (fd >= 0) {
      start.token = new_file_token();
      const bool written = write_all(fd, start.token.bytes, file_token::size);
      start.token_written = close_file(fd) && written ? 1 : 0;
    }
  }
  MPI_Bcast(&start, static_cast<int>(sizeof start), MPI_BYTE, 0, MPI_COMM_WORLD);
  return start;
}

// True when this rank reads `token` at the start of `path`, through MPI-IO
// as it will write there. Opening without MPI_MODE_CREATE creates nothing.
bool sees_token(const char* path, const file_token& token) {
  MPI_File file;
  if (MPI_File_open(MPI_COMM_SELF, path, MPI_MODE_RDONLY, MPI_INFO_NULL, &file) != MPI_SUCCESS) return false;
  char start[file_token::size];
  MPI_Status status;
  int count = 0;
  const bool read =
      MPI_File_read_at(file, 0, start, static_cast<int>(sizeof start), MPI_BYTE, &status) == MPI_SUCCESS &&
      MPI_Get_count(&status, MPI_BYTE, &count) == MPI_SUCCESS;
  MPI_File_close(&file);
  return read && count >= 0 && starts_with_token(start, static_cast<std::size_t>(count), token);
}

// Writes data[0, size) at `offset`, going on after short writes. MPI-IO
// reports failed writes unreliably (success with a count of 0; an error
// after part of the bytes), so each write is judged by its count, and the
// bytes of a write that reports an error are not counted as right.
// Adds the bytes known to be written to *written.
bool write_at(MPI_File file, MPI_Offset offset, const char* data, std::size_t size, std::int64_t* written) {
  constexpr std::size_t most_per_write = std::size_t{1} << 30;
  while (size > 0) {
    const int chunk = static_cast<int>(std::min(size, most_per_write));
    MPI_Status status;
    int count = 0;
    if (MPI_File_write_at(file, offset, data, chunk, MPI_BYTE, &status) != MPI_SUCCESS ||
        MPI_Get_count(&status, MPI_BYTE, &count) != MPI_SUCCESS || count <= 0 || count > chunk) {
      return false;
    }
    offset += count;
    data += count;
    size -= static_cast<std::size_t>(count);
    *written += count;
  }
  return true;
}

int write_shared_file(const rank_world& world, const run_settings& settings, std::int64_t first_record,
                      generation_run* run) {
  const char* path = settings.output_path;
  const shared_file_start start = start_shared_file(world, path);
  run_failure failure;
  if (start.error != 0) {
    failed(&failure, 1, creation_message, path, system_error_text(start.error));
    return end_with(world, failure);
  }
  if (start.token_written == 0) {
    if (world.rank == 0) empty_file(path);
    MPI_Barrier(MPI_COMM_WORLD);
    return 255;
  }
  // A path that is not shared between the nodes would leave a file on each.
  if (!on_every_rank(world.rank == 0 || sees_token(path, start.token))) {
    if (world.rank == 0) empty_file(path);
    failed(&failure, 1,
           "Not the same file on every rank: %s\n"
           "(write it where every node sees the same file, or write parts with --parts)\n",
           path);
    return end_with(world, failure);
  }
  MPI_File file;
  const int opened = MPI_File_open(MPI_COMM_WORLD, path, MPI_MODE_WRONLY, MPI_INFO_NULL, &file);
  if (!on_every_rank(opened == MPI_SUCCESS)) {
    if (opened == MPI_SUCCESS) MPI_File_close(&file);
    if (world.rank == 0) empty_file(path);
    failed(&failure, 1, creation_message, path, "MPI-IO could not open it on every rank");
    return end_with(world, failure);
  }

  const std::int64_t line_length = run->buffer.line_length;
  const std::int64_t total = std::int64_t{settings.record_count} * line_length;
  const std::int64_t offset = first_record * line_length;
  std::int64_t written = 0;
  bool complete = true;
  progress_marks marks = start_progress_marks();
  for (;;) {
    const record_block block = next_block(run);
    if (block.record_count == 0) break;
    mark_block(&marks, block.first_record, block.record_count);
    if (!write_at(file, offset + written, block.data, block.size, &written)) {
      complete = false;
      break;
    }
  }
  // The file ends where the bytes known to be right end: all of it, or the
  // lowest range that fell short, up to where it did.
  std::int64_t right = complete ? total : offset + written;
  std::int64_t all_right = 0;
  MPI_Allreduce(&right, &all_right, 1, MPI_INT64_T, MPI_MIN, MPI_COMM_WORLD);
  const bool sized = MPI_File_set_size(file, all_right) == MPI_SUCCESS;
  const bool closed = MPI_File_close(&file) == MPI_SUCCESS;
  flush_marks(&marks);
  return highest_status(all_right == total && sized && closed ? 0 : 255);
}

// The benchmarks' build of recgen-mpi (bench/) times the writing: from a
// barrier after every rank has prepared to one after the last close, given
// by rank 0 on standard error. Other builds do nothing here.
#ifdef RECGEN_MPI_TIMING
double start_timing() {
  MPI_Barrier(MPI_COMM_WORLD);
  return MPI_Wtime();
}

void report_timing(const rank_world& world, double started) {
  MPI_Barrier(MPI_COMM_WORLD);
  if (world.rank == 0) std::fprintf(stderr, "writing seconds: %.6f\n", MPI_Wtime() - started);
}
#else
double start_timing() { return 0; }
void report_timing(const rank_world&, double) {}
#endif

}  // namespace

int write_with_ranks(const run_settings& settings, bool parts, const run_failure& reading) {
  MPI_Init(nullptr, nullptr);
  rank_world world;
  MPI_Comm_rank(MPI_COMM_WORLD, &world.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &world.size);
  int status = 0;
  if (reading.status != 0) {
    status = end_with(world, reading);
  } else {
    // Every rank prepares its run, memory included, before any file is touched.
    const record_range range = part_range(settings.record_count, world.rank, world.size);
    run_settings own = settings;
    own.record_count = static_cast<std::int32_t>(range.count);
    run_shape shape;
    shape.first_record = range.first;
    generation_run run;
    run_failure failure;
    const bool prepared = prepare_run(own, &run, &failure, shape);
    if (!on_every_rank(prepared)) {
      failed_for_memory(&failure);
      status = end_with(world, failure);
    } else {
      const double started = start_timing();
      status = parts ? write_parts(world, settings, &run) : write_shared_file(world, settings, range.first, &run);
      report_timing(world, started);
    }
  }
  MPI_Finalize();
  return status;
}
