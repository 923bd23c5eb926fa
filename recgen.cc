// recgen.cc: writes a file of fixed-length test records as the command line asks.
#include "command_line/command_line.h"
#include "generation/generate_file.h"
#include "system/system_io.h"

int main(int argc, char** argv) {
  ignore_broken_pipe_and_file_size_signals();
  use_arguments_as_typed(&argc, &argv);
  run_settings settings;
  run_failure failure;
  const int status = read_command_line(argc, argv, &settings, &failure) ? generate_file(settings, &failure) : 1;
  if (failure.status != 0) write_failure(failure);
  return failure.status != 0 ? failure.status : status;
}
