// reccheck_mpi_run.cc: reccheck-mpi's run on any engine of ranks: its first argument, its help and version, the check.
#include "reccheck_mpi_run.h"

#include <cstring>
#include <string>

#include "checking/check_command_line.h"
#include "checking/check_settings.h"
#include "command_line/run_failure.h"
#include "many_readers/rank_checker.h"
#include "system/system_io.h"

namespace {

// What --help shows after the usage line.
constexpr const char* help_text =
    "Checks, from every rank of an MPI run, that the FILEs, read as one stream,\n"
    "hold lines of one record length, each ending in CR LF, as reccheck does;\n"
    "rank 0 prints reccheck's report. The FILEs must be files that every rank\n"
    "reads: not standard input, a pipe or a device.\n"
    "\n"
    "  --parts                only as the first argument: the one FILE is the name\n"
    "                         recgen-mpi --parts was given; rank R reads FILE.R\n"
    "  -q                     quiet: no report, only the exit status (with -o, the\n"
    "                         report still goes to REPORT)\n"
    "  -s                     the records are sorted, as bytes, by the key or record\n"
    "  -k start:width         a key for -s, 1-based (or start-end); several in order\n"
    "  -e                     with --: in the order recgen writes, byte for byte\n"
    "  -l LENGTH              the record length, for a check without --\n"
    "  -o REPORT              rank 0 writes the report to the file REPORT, so that a\n"
    "                         report that can't be written ends with status 1\n"
    "  -- RECGEN-ARGUMENT...  the same records as this recgen command line writes\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 every check passed; 1 usage, an unreadable input or a report\n"
    "that can't be written; 2 a check failed. See reccheck-mpi(1).\n";

// RECGEN_VERSION has to be a string literal, since the compiler joins it to the literals on either
// side.
constexpr const char* version_line = "reccheck-mpi " RECGEN_VERSION "\n";

}  // namespace

// Every rank runs this whole function and reads the arguments for itself. The ranks must take the
// same branches, because the steps that settle a common status need all of them.
int run_reccheck_mpi(const ranks& world, int argc, const char* const* argv) {
  rank_check_options options;
  // "--parts" takes the place of the program's name.
  options.parts = argc > 1 && std::strcmp(argv[1], "--parts") == 0;
  // With the arguments "reccheck-mpi --parts -s F", argc goes from 4 to 3 and argv[0] becomes
  // "--parts", so the reader sees "-s" first. A "--parts" further on is not removed here and
  // reaches the reader as it stands.
  if (options.parts) {
    --argc;
    ++argv;
  }
  check_settings settings;
  run_failure failure;
  const bool read = read_check_command_line(argc, argv, &settings, &failure);
  int status = 0;
  // Called whether or not this rank's reading succeeded: a rank that returned by itself on a
  // failed read would leave the others to go on without it.
  if (ended_on_some_rank(world, !read, failure, &status)) return status;
  // The reader shared with reccheck accepts these two options, so they are turned down here,
  // before the request is looked at. Where both are set, the message names --part.
  if (settings.has_part || settings.combine) {
    failed(&failure, 1, "reccheck-mpi: %s is one process's work: run reccheck\n%s",
           settings.has_part ? "--part" : "--combine", reccheck_mpi_usage_line);
    return end_with(world, failure);
  }
  if (settings.request == check_request::check) return check_on_ranks(world, &settings, options);
  // --help and --version: written once, and every rank ends with its status.
  status = 0;
  // Only rank 0 comes in here, so it writes a failed write's message itself; the other ranks learn
  // of it through status alone.
  if (world.rank == 0) {
    const std::string text =
        settings.request == check_request::help ? std::string(reccheck_mpi_usage_line) + help_text : version_line;
    int error = 0;
    if (!write_all(world.output, text.data(), text.size(), &error)) {
      run_failure output_failure;
      failed(&output_failure, 1, "reccheck-mpi: standard output: %s\n", system_error_text(error));
      write_failure(world.errors, output_failure);
      status = 1;
    }
  }
  // Outside the branch, since every rank must take part: the others still hold 0, and take 1 from
  // rank 0 if its write failed.
  broadcast_value(world, 0, &status);
  return status;
}
