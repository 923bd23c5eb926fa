// reccheck_mpi_run.h: reccheck-mpi's run on any engine of ranks (MPI's in reccheck-mpi, threads' in the tests).
#ifndef RECGEN_RECCHECK_MPI_RUN_H_
#define RECGEN_RECCHECK_MPI_RUN_H_

#include "ranks/ranks.h"

// reccheck-mpi's run on `world`: "--parts" (only as the first argument, so
// that reccheck's reading of the rest is untouched), then reccheck's
// arguments; the check, or the text that --help or --version asks for,
// written once. Returns the status, the same on every rank.
int run_reccheck_mpi(const ranks& world, int argc, const char* const* argv);

inline constexpr const char* reccheck_mpi_usage_line =
    "Usage: reccheck-mpi [--parts] [-q] [-s] [-e] [-l LENGTH] [-k start:width | -k start-end]... [-o REPORT] FILE... "
    "[-- RECGEN-ARGUMENT...]\n";

#endif  // RECGEN_RECCHECK_MPI_RUN_H_
