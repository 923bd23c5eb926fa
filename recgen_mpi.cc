// recgen_mpi.cc: recgen's records written by many processes at once, under MPI, into one file or one part each.
#include <mpi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "many_writers/rank_writer.h"
#include "ranks/mpi_ranks.h"
#include "ranks/thread_ranks.h"
#include "system/system_io.h"

namespace {

// True where a launcher says it started this process with others: Open
// MPI's mpirun, a PMI-1 or PMI-2 launcher, or a Slurm step of several
// tasks. (PMIx tells the size of a job only through its server.)
bool started_with_others() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "SLURM_STEP_NUM_TASKS"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && std::strtol(value, nullptr, 10) > 1) return true;
  }
  return false;
}

#ifdef RECGEN_MPI_TIMING
constexpr writer_timing timing = writer_timing::writing;
#else
constexpr writer_timing timing = writer_timing::none;
#endif

struct main_arguments {
  int argc = 0;
  const char* const* argv = nullptr;
};

int write_on_one_rank(const ranks& world, void* context) {
  const auto* arguments = static_cast<const main_arguments*>(context);
  return run_recgen_mpi(world, arguments->argc, arguments->argv, timing);
}

}  // namespace

int main(int argc, char** argv) {
  // Before MPI starts: a file-size limit would otherwise kill MPI_Init itself.
  ignore_broken_pipe_and_file_size_signals();
  // "--part R/N" is one process's work, and runs as the one rank of a run
  // on this thread, without MPI: where MPI can't start (a batch system's
  // task without PMIx, a node without Open MPI's launcher) it still runs.
  // Started beside others, it goes through MPI as every run does, where it
  // is refused once, since each would write the same part.
  if (argc >= 2 && std::strcmp(argv[1], "--part") == 0 && !started_with_others()) {
    main_arguments arguments{argc, argv};
    std::vector<int> statuses;
    // One rank starts no thread: the run is on this one.
    if (run_on_threads(thread_run_options{}, write_on_one_rank, &arguments, &statuses)) return statuses[0];
  }
  // A rank may run threads of its own beside the one that makes the MPI
  // calls: funneled is what it needs.
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  ranks world = join_mpi_ranks();
  const int status = run_recgen_mpi(world, argc, argv, timing);
  leave_mpi_ranks(&world);
  MPI_Finalize();
  return status;
}
