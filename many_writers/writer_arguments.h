// many_writers/writer_arguments.h: recgen-mpi's own first argument, read before recgen's arguments.
#ifndef RECGEN_MANY_WRITERS_WRITER_ARGUMENTS_H_
#define RECGEN_MANY_WRITERS_WRITER_ARGUMENTS_H_

#include "command_line/run_failure.h"

enum class writer_mode {
  shared_file,  // every rank writes its range into the one file
  parts,        // "--parts": every rank writes its range to a file of its own
  one_part,     // "--part R/N": this process writes part R of N, without MPI
};

// What the first argument chose, and recgen's argument list, which starts
// with a word that stands where recgen's program name does (never read).
struct writer_arguments {
  writer_mode mode = writer_mode::shared_file;
  int part = 0;   // one_part only
  int parts = 1;  // one_part only
  int argc = 0;
  const char* const* argv = nullptr;
};

// The message for a "--part" whose R/N is not two such numbers.
inline constexpr const char* invalid_part_message = "recgen-mpi: Invalid part: %s (give R/N, 0 <= R < N, e.g. 3/8)\n";

// Reads "--parts" or "--part R/N" when argv[1] is one, and hands the rest
// on untouched; any other argument list is recgen's whole. False, with the
// message and status 1 in *failure, for a "--part" without R/N as two
// decimal numbers, 0 <= R < N <= 2147483647.
bool read_writer_arguments(int argc, const char* const* argv, writer_arguments* arguments, run_failure* failure);

#endif  // RECGEN_MANY_WRITERS_WRITER_ARGUMENTS_H_
