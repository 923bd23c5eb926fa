// tests/command_line_errors.h: argument lists the command line refuses, with the message and status of each.
#ifndef RECGEN_TESTS_COMMAND_LINE_ERRORS_H_
#define RECGEN_TESTS_COMMAND_LINE_ERRORS_H_

#include <string>
#include <vector>

struct command_line_error {
  std::vector<std::string> arguments;
  int status;
  std::string message;  // on standard error, exactly
};

// One table, checked in-process against the reader and end to end against
// the built tool (which must also leave no file behind).
inline const std::vector<command_line_error>& command_line_errors() {
  static const std::string usage = "USAGE: recgen [-r] [-f file_name] count\n";
  static const std::vector<command_line_error> rows = {
      {{}, 1, usage},
      {{"-x", "10"}, 1, "Invalid option: -x\n" + usage},
      {{"10", "-x"}, 1, "Invalid option: -x\n" + usage},
      {{"-"}, 1, "Invalid option: -\n" + usage},
      {{"-l"}, 1, "The '-l' option requires a length.\n"},
      {{"-lx"}, 1, "The '-l' option requires a length.\n"},
      {{"-l-5"}, 1, "The '-l' option requires a length.\n"},
      {{"-l0"}, 1, "Invalid length: -l0\n"},
      {{"-l32768", "1"}, 1, "Invalid length: -l32768\n"},
      {{"-l99999999999999999999"}, 1, "Invalid length: -l99999999999999999999\n"},
      {{"2147483648"}, 1, "Invalid count: 2147483648\n"},
      {{"99999999999999999999"}, 1, "Invalid count: 99999999999999999999\n"},
      {{"5", "0"}, 2, "Invalid Field specification: 0\n"},
      {{"100", "200"}, 2, "Invalid Field specification: 200\n"},
      {{"abc"}, 2, "Invalid Field specification: abc\n"},
      {{"3x5", "1"}, 2, "Invalid Field specification: 3x5\n"},
      {{"-f", "out.dat", "5"}, 2, "Invalid Field specification: out.dat\n"},
      {{"5", ""}, 2, "Invalid Field specification: \n"},
      {{"-l10", "12:0", "1"}, 2, "Field out of range: 12:0\n"},
      {{"-l10", "1:11", "1"}, 2, "Field out of range: 1:11\n"},
      {{"-l200", "1:100", "1"}, 2, "Field out of range: 1:100\n"},
      {{":5", "1"}, 2, "Field out of range: :5\n"},
      {{"0:3", "1"}, 2, "Field out of range: 0:3\n"},
      {{"5-3", "1"}, 2, "Field out of range: 5-3\n"},
      {{"3-", "1"}, 2, "Field out of range: 3-\n"},
      {{"-l32767", "32768:1", "1"}, 2, "Field out of range: 32768:1\n"},
      {{"-l32767", "1:65536", "1"}, 2, "Field out of range: 1:65536\n"},
      {{"-l32767", "65537:0", "1"}, 2, "Field out of range: 65537:0\n"},
      // The options pass runs first, whatever stands before.
      {{"2147483648", "-x"}, 1, "Invalid option: -x\n" + usage},
      {{"abc", "-x"}, 1, "Invalid option: -x\n" + usage},
      {{"2147483648", "-l0"}, 1, "Invalid length: -l0\n"},
      // Fields are checked against the final record length.
      {{"1:15", "-l14"}, 2, "Field out of range: 1:15\n"},
      {{"abc", "2147483648"}, 2, "Invalid Field specification: abc\n"},
  };
  return rows;
}

#endif  // RECGEN_TESTS_COMMAND_LINE_ERRORS_H_
