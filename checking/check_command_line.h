// checking/check_command_line.h: reading reccheck's argument list.
#ifndef RECGEN_CHECKING_CHECK_COMMAND_LINE_H_
#define RECGEN_CHECKING_CHECK_COMMAND_LINE_H_

#include "checking/check_settings.h"
#include "command_line/run_failure.h"

inline constexpr const char* check_usage_line =
    "Usage: reccheck [-q] [-s] [-e] [-t] [-j N] [-l LENGTH] [-k start:width | -k start-end]... [-o REPORT] [--part "
    "R/N] "
    "FILE... [-- RECGEN-ARGUMENT...]\n"
    "       reccheck --combine [-q] [-o REPORT] REPORT... [-- RECGEN-ARGUMENT...]\n";

// The most threads -j takes: what a machine could use. Each costs a stack
// and a range's buffers, and the memory of a run stays linear in it.
inline constexpr int most_check_threads = 256;

// Comes before recgen's own message for an argument after "--" that
// recgen refuses, as reccheck did not run recgen.
inline constexpr const char* recgen_arguments_prefix = "reccheck: recgen's arguments after --: ";

// What --help shows after the usage line: what reccheck does, a line per
// option, the exit statuses.
inline constexpr const char* check_help_text =
    "Checks that the FILEs, read as one stream (- is standard input), hold lines of\n"
    "one record length, each ending in CR LF.\n"
    "\n"
    "  -q                     quiet: no report, only the exit status (with -o, the\n"
    "                         report still goes to REPORT)\n"
    "  -s                     the records are sorted, as bytes, by the key or record\n"
    "  -k start:width         a key for -s, 1-based (or start-end); several in order\n"
    "  -e                     with --: in the order recgen writes, byte for byte\n"
    "  -t                     the lines end in LF alone (a text-mode copy); checked\n"
    "                         as the CR LF lines they stand for\n"
    "  -l LENGTH              the record length, for a check without --\n"
    "  -o REPORT              the report to the file REPORT, not standard output\n"
    "  -j N                   check files with N threads (default: the processors,\n"
    "                         at most 16); standard input and pipes with one\n"
    "  --part R/N             with --: the one FILE is part R of N of the command\n"
    "                         line's records (as recgen-mpi --part R/N writes it),\n"
    "                         checked as -e checks\n"
    "  --combine              the REPORTs (-o) of partitions or parts as one check,\n"
    "                         with -- of the command line's records\n"
    "  -- RECGEN-ARGUMENT...  the same records as this recgen command line writes\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 every check passed; 1 usage, an unreadable input or a report\n"
    "that can't be written; 2 a check failed. See reccheck(1).\n";

// What --version shows: "reccheck VERSION\n", the project's version.
extern const char* const check_version_line;

// Reads argv[1..argc) into *settings: options and files up to "--", then
// recgen's arguments, read as recgen reads them. A "--help" or "--version"
// before "--" asks for that text instead of a check, and ends the reading.
// False at the first problem, with the message in *failure (status 1;
// for an argument recgen refuses, recgen's own message after
// recgen_arguments_prefix).
bool read_check_command_line(int argc, const char* const* argv, check_settings* settings, run_failure* failure);

// True when `argument` reads as one of recgen's counts or fields (such as
// "100000", "1:5" or "12-15"): a FILE that is not there and reads so was
// most likely meant for recgen, after "--".
bool reads_as_recgen_argument(const char* argument);

// Checks every key against records of `record_length` and keeps its
// columns. False, with the message in *failure, for a key that reaches past
// the record.
bool fit_keys(check_settings* settings, int record_length, run_failure* failure);

#endif  // RECGEN_CHECKING_CHECK_COMMAND_LINE_H_
