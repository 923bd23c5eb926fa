// recgen_mpi.cc: recgen's records written by many processes at once, under MPI, into one file or one part each.
#include "command_line/command_line.h"
#include "generation/system_io.h"
#include "many_writers/mpi_writer.h"
#include "many_writers/one_part.h"
#include "many_writers/writer_arguments.h"

int main(int argc, char** argv) {
  // Before MPI starts: a file-size limit would otherwise kill MPI_Init itself.
  ignore_broken_pipe_and_file_size_signals();
  writer_arguments arguments;
  run_settings settings;
  run_failure failure;
  if (!read_writer_arguments(argc, argv, &arguments, &failure)) {
    write_failure(failure);
    return failure.status;
  }
  const bool read = read_command_line(arguments.argc, arguments.argv, &settings, &failure);
  if (arguments.mode != writer_mode::one_part) {
    return write_with_ranks(settings, arguments.mode == writer_mode::parts, failure);
  }
  const int status = read ? write_one_part(settings, arguments.part, arguments.parts, &failure) : 1;
  if (failure.status != 0) write_failure(failure);
  return failure.status != 0 ? failure.status : status;
}
