// many_readers/mpi_checker.h: the ranks of an MPI run, each checking its own range of the stream.
#ifndef RECGEN_MANY_READERS_MPI_CHECKER_H_
#define RECGEN_MANY_READERS_MPI_CHECKER_H_

#include "checking/check_settings.h"
#include "command_line/run_failure.h"

// Starts MPI (a process started without mpirun is one rank) and checks the
// files of `settings` as reccheck does, every rank its own range of the
// lines (see shared_stream_range), or with `parts` its own part of the one
// FILE given (see part_stream_range and part_file_name); rank 0 alone
// writes the report, which is reccheck's for the same input. `reading` is
// how the command line was read: a failure in it, as every failure, is
// written once by rank 0, and no rank ends before that. Returns the status
// that every rank ends with, reccheck's for the same input.
int check_with_ranks(check_settings* settings, bool parts, const run_failure& reading);

#endif  // RECGEN_MANY_READERS_MPI_CHECKER_H_
