// reccheck_mpi.cc: reccheck's check of a file, or of the parts recgen-mpi wrote, by many MPI ranks at once.
#include <mpi.h>

#include "ranks/mpi_ranks.h"
#include "reccheck_mpi_run.h"
#include "system/system_io.h"

int main(int argc, char** argv) {
  ignore_broken_pipe_and_file_size_signals();
  MPI_Init(nullptr, nullptr);
  ranks world = join_mpi_ranks();
  const int status = run_reccheck_mpi(world, argc, argv);
  leave_mpi_ranks(&world);
  MPI_Finalize();
  return status;
}
