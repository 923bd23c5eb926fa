// many_readers/rank_checker.h: the ranks of a run, each checking its own range of the stream, on any engine of ranks.
#ifndef RECGEN_MANY_READERS_RANK_CHECKER_H_
#define RECGEN_MANY_READERS_RANK_CHECKER_H_

#include <string>

#include "checking/check_settings.h"
#include "command_line/run_failure.h"
#include "ranks/ranks.h"
#include "system/system_io.h"

// How a check by ranks is run and names itself.
struct rank_check_options {
  bool parts = false;                    // rank r reads part r of the one FILE (see part_file_name)
  const char* program = "reccheck-mpi";  // the name in its own messages
};

// Checks the files of `settings` as reccheck does, every rank its own
// range of the lines (see shared_stream_range), or with `parts` its own
// part of the one FILE given (see part_stream_range); rank 0 alone writes
// the report, which is reccheck's for the same input, on its output and
// errors. Every failure, on any rank, is agreed by every rank and written
// once by rank 0; no rank ends before that. Returns the status that every
// rank ends with, reccheck's for the same input. Requires: settings as
// read_check_command_line leaves them, for a check.
int check_on_ranks(const ranks& world, check_settings* settings, const rank_check_options& options);

// reccheck-mpi's run on `world`: "--parts" (only as the first argument, so
// that reccheck's reading of the rest is untouched), then reccheck's
// arguments; the check, or the text that --help or --version asks for,
// written once. Returns the status, the same on every rank.
int run_reccheck_mpi(const ranks& world, int argc, const char* const* argv);

// True when every FILE of `settings` is a regular file: what several
// threads can read at once. Standard input, pipes and devices are read by
// one.
bool files_for_threads(const check_settings& settings);

// reccheck -j: the check that reccheck's argument list argv[0, argc) asks
// for, by `threads` threads of this process (the ranks of the thread
// engine, each reading the arguments itself), with reccheck's report, byte
// for byte, on `output` and `errors`. Returns the status, or -1 with
// nothing done when the threads cannot be started. Requires: the list
// reads as a check of files for threads (files_for_threads).
int check_on_threads(int argc, const char* const* argv, int threads, int output, int errors);

// The threads of -j when it is not given: the processors this process may
// run on, at most 16.
int default_check_threads();

// Why `seen`, the file a rank finds at `path`, is not `first`, the one that
// rank 0 finds there, or "" when it is: their kind, inode, size and time of
// change to the nanosecond are compared, not the device, which the clients
// of a shared file system may number differently.
std::string not_the_same_file(const char* program, const char* path, const std::string& host, const file_identity& seen,
                              const file_identity& first);

inline constexpr const char* reccheck_mpi_usage_line =
    "Usage: reccheck-mpi [--parts] [-q] [-s] [-e] [-l LENGTH] [-k start:width | -k start-end]... [-o REPORT] FILE... "
    "[-- RECGEN-ARGUMENT...]\n";

#endif  // RECGEN_MANY_READERS_RANK_CHECKER_H_
