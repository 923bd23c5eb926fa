// recgen_mpi.cc: recgen's records written by many processes at once, under MPI, into one file or one part each.
#include <mpi.h>

#include "many_writers/rank_writer.h"
#include "ranks/mpi_ranks.h"
#include "system/system_io.h"

int main(int argc, char** argv) {
  // Before MPI starts: a file-size limit would otherwise kill MPI_Init itself.
  ignore_broken_pipe_and_file_size_signals();
  // A rank may run threads of its own beside the one that makes the MPI
  // calls: funneled is what it needs.
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  ranks world = join_mpi_ranks();
#ifdef RECGEN_MPI_TIMING
  const writer_timing timing = writer_timing::writing;
#else
  const writer_timing timing = writer_timing::none;
#endif
  const int status = run_recgen_mpi(world, argc, argv, timing);
  leave_mpi_ranks(&world);
  MPI_Finalize();
  return status;
}
