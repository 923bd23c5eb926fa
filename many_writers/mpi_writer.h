// many_writers/mpi_writer.h: the ranks of an MPI run, each writing its own range of the records.
#ifndef RECGEN_MANY_WRITERS_MPI_WRITER_H_
#define RECGEN_MANY_WRITERS_MPI_WRITER_H_

#include "command_line/run_failure.h"
#include "command_line/run_settings.h"

// Starts MPI (a process started without mpirun is one rank) and has every
// rank write its range of the run `settings` ask for (see part_range):
// into the one file that recgen writes, through MPI-IO, or, with `parts`,
// to a part file of its own (see part_file_name). `reading` is how the
// command line was read: a failure in it, as every failure, is written once
// by rank 0, and no rank ends before that. Returns the status that every
// rank ends with, recgen's for the same arguments.
int write_with_ranks(const run_settings& settings, bool parts, const run_failure& reading);

#endif  // RECGEN_MANY_WRITERS_MPI_WRITER_H_
