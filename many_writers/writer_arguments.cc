// many_writers/writer_arguments.cc: recgen-mpi's own first argument, read before recgen's arguments.
#include "many_writers/writer_arguments.h"

#include <cstring>

#include "ranges/part_ranges.h"

// Chooses the writer mode from argv[1] alone, and drops what it consumed so that the last consumed
// word, "--parts" or R/N, takes the program name's place in the list handed on.
bool read_writer_arguments(int argc, const char* const* argv, writer_arguments* arguments, run_failure* failure) {
  *arguments = {writer_mode::shared_file, 0, 1, argc, argv};
  if (argc < 2) return true;
  if (std::strcmp(argv[1], "--parts") == 0) {
    *arguments = {writer_mode::parts, 0, 1, argc - 1, argv + 1};
    return true;
  }
  if (std::strcmp(argv[1], "--part") != 0) return true;
  if (argc < 3) return failed(failure, 1, "The '--part' option requires R/N.\n");
  int part = 0;
  int parts = 1;
  // Once read, "recgen-mpi --part 3/8 100" goes from argc 4 to 2.
  if (!read_part_of(argv[2], &part, &parts)) return failed(failure, 1, invalid_part_message, argv[2]);
  *arguments = {writer_mode::one_part, part, parts, argc - 2, argv + 2};
  return true;
}
