// checking/check_settings.h: everything reccheck's command line decided.
#ifndef RECGEN_CHECKING_CHECK_SETTINGS_H_
#define RECGEN_CHECKING_CHECK_SETTINGS_H_

#include <cstddef>

#include "checking/input_files.h"
#include "command_line/field_list.h"
#include "command_line/run_settings.h"
#include "generation/heap_array.h"

// reccheck's one message for memory it can't have, wherever that happens
// and on however many threads or ranks: a text written as it is, with no
// memory needed to write it.
inline constexpr const char* check_memory_message = "reccheck: Insufficient memory!\n";

// What the command line asks for: a check, or a text instead of one.
enum class check_request { check, help, version };

struct check_settings {
  check_request request = check_request::check;  // --help, --version
  bool quiet = false;                            // -q: the status alone, or the report to -o's file
  bool check_order = false;                      // -s
  bool exact_order = false;                      // -e
  bool lf_lines = false;                         // -t: lines end in LF alone
  // Every FILE ends at a line end (the parts of reccheck-mpi --parts); else
  // a line may begin in one FILE and end in the next.
  bool files_end_lines = false;
  int record_length = 0;  // -l; 0 when not given
  const char* length_argument = "";
  // -k, as typed and as read against the longest record; the columns are
  // checked again once the record length is known.
  heap_array<const char*> key_arguments;
  heap_array<field_spec> keys;
  int key_count = 0;
  heap_array<const char*> files;  // "-" is standard input
  int file_count = 0;
  const char* report_path = nullptr;  // -o; none: the report goes to standard output
  bool has_command_line = false;      // "--" and recgen's arguments
  run_settings recgen;
  const char* const* recgen_arguments = nullptr;  // as typed after --
  int recgen_argument_count = 0;
  int threads = 0;  // -j; 0 when not given
  // --part R/N: the one FILE is part R of N of the command line's records,
  // checked as -e checks (see checked_part).
  bool has_part = false;
  int part = 0;
  int parts = 1;
  bool combine = false;                       // --combine: the FILEs are reports, combined (see report_combine.h)
  std::size_t read_bytes = input_read_bytes;  // tests take small reads
};

#endif  // RECGEN_CHECKING_CHECK_SETTINGS_H_
