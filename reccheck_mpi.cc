// reccheck_mpi.cc: reccheck's check of a file, or of the parts recgen-mpi wrote, by many MPI ranks at once.
#include <cstring>

#include "checking/check_command_line.h"
#include "generation/system_io.h"
#include "many_readers/mpi_checker.h"

int main(int argc, char** argv) {
  ignore_broken_pipe_and_file_size_signals();
  // "--parts" only as the first argument, so that reccheck's own reading of
  // the rest is untouched: it takes the place of the program's name.
  const bool parts = argc > 1 && std::strcmp(argv[1], "--parts") == 0;
  if (parts) {
    --argc;
    ++argv;
  }
  check_settings settings;
  run_failure failure;
  read_check_command_line(argc, argv, &settings, &failure);
  return check_with_ranks(&settings, parts, failure);
}
