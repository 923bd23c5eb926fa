// ranks/mpi_ranks.h: the ranks of a run as the processes of an MPI job.
#ifndef RECGEN_RANKS_MPI_RANKS_H_
#define RECGEN_RANKS_MPI_RANKS_H_

#include "ranks/ranks.h"

// The processes of the MPI job that the caller started (MPI_Init or
// MPI_Init_thread), talking on a communicator of their own: the one rank
// of a process started without mpirun is rank 0 of 1. Every call after it
// is on the calling thread.
ranks join_mpi_ranks();

// Gives the communicator back; before MPI_Finalize.
void leave_mpi_ranks(ranks* world);

#endif  // RECGEN_RANKS_MPI_RANKS_H_
