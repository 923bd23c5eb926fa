// tests/test_support.h: temporary directories, files and runs of the built tool.
// Runs of the tool (tests/tool_runs.cc) are built on POSIX systems only.
#ifndef RECGEN_TESTS_TEST_SUPPORT_H_
#define RECGEN_TESTS_TEST_SUPPORT_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Whether this build, and so the tool under test, runs under AddressSanitizer,
// whose runtime needs address space and descriptors of its own at start.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool under_address_sanitizer = true;
#else
constexpr bool under_address_sanitizer = false;
#endif
#else
constexpr bool under_address_sanitizer = false;
#endif

// A fresh directory, removed with everything in it when the object goes:
// in the system's place for temporary files, or in `base`.
struct temp_directory {
  explicit temp_directory(const std::string& base = "");
  ~temp_directory();
  temp_directory(const temp_directory&) = delete;
  temp_directory& operator=(const temp_directory&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// The whole content of a file, or nothing when it can't be opened.
std::optional<std::string> read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Lines joined with CR LF after each.
std::string crlf_lines(const std::vector<std::string>& lines);

// The characters a Windows console sent to a terminal: `text` without
// the control sequences (ESC [ ... letter) and line ends that wine's
// console adds. A line it redraws comes again.
std::string console_characters(const std::string& text);

enum class standard_output_mode {
  captured,
  closed,       // the tool starts with descriptor 1 closed
  broken_pipe,  // a pipe whose reader has already gone
  full_device,  // /dev/full, where every write fails for want of space
};

struct run_options {
  standard_output_mode output = standard_output_mode::captured;
  bool close_input = false;       // the tool starts with descriptor 0 closed
  bool close_error = false;       // the tool starts with descriptor 2 closed
  long file_size_limit = -1;      // bytes; -1 for none
  long address_space_limit = -1;  // bytes; -1 for none
  int open_files_limit = -1;      // descriptors; -1 for none
  int inherited_descriptors = 3;  // the tool starts with 3 .. this - 1 open on the null device
  int umask = -1;                 // -1: the test's own
  std::string input_path;         // the tool's standard input; empty: as inherited
};

struct run_result {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// What `write` sends to standard error while it runs, in this process.
std::string standard_error_of(const std::function<void()>& write);

// A program the tests start: one of the built tools, or the program named
// by an environment variable (RECGEN_TEST_PROGRAM for recgen), started
// through the words of RECGEN_TEST_PREFIX (split at spaces), for example
// "wine" or "qemu-s390x". A cross build for an emulated system starts its
// own tools through the emulator unless told otherwise.
struct tested_tool {
  std::vector<std::string> prefix;
  std::string program;
  bool is_windows = false;  // the program's name ends in ".exe"
};
// The tool `variable` names, else `built`, with the prefix.
tested_tool tool_from(const char* variable, const std::string& built);
const tested_tool& tool_under_test();  // recgen

// False for a Windows program: wine can't start one with a standard handle
// closed, as its own descriptors (the server's socket) take the number and
// the program's writes go there. Such runs stay untested on Windows.
bool can_start_with_closed_streams();
constexpr const char* closed_streams_untested =
    "a Windows program can't be started with closed standard handles under wine";
bool closes_a_standard_stream(const run_options& options);

// Runs `tool` with `arguments` in `directory`.
run_result run_tool(const tested_tool& tool, const std::string& directory, const std::vector<std::string>& arguments,
                    const run_options& options = {});

// Runs `program` (a path on this machine, such as /bin/sh: no prefix) with
// `arguments` in `directory`.
run_result run_program(const std::string& program, const std::string& directory,
                       const std::vector<std::string>& arguments, const run_options& options = {});

// Words that run the words after them (a program and its arguments) in a
// mount namespace of their own, with a fresh tmpfs over the working
// directory that holds a copy of the file `source` made there with
// `cp -p`, as each node of a cluster holds a node-local copy. Each copy's
// inode, size, modification time and change time are added to
// `source`.seen, one line a copy (to tell whether only the change time
// tells them apart). Rank 1 of an mpirun makes its copy 50 ms after the
// others, so that its change time is another on a coarse clock too.
// Needs `unshare -m` and mount rights (root).
std::vector<std::string> with_private_copy_of(const std::string& source);

// True when `source`.seen holds two or more copies that agree in inode,
// size and modification time, and differ in change time.
bool only_change_times_differ(const std::string& source);

// Runs recgen with `arguments` in `directory`.
run_result run_recgen(const std::string& directory, const std::vector<std::string>& arguments,
                      const run_options& options = {});

// Starts the tool with `arguments` in place of this process (after a fork).
[[noreturn]] void exec_recgen(const std::vector<std::string>& arguments);

// True when `err` is the tool's message for a file it can't create at
// `path`: "I can't create output file: PATH: TEXT\n", TEXT being the
// system's own. That is `posix_text` for a POSIX tool; a Windows tool gives
// its system's text for the cause, in one line of its own.
bool is_creation_failure_message(const std::string& err, const std::string& path, const std::string& posix_text);

#endif  // RECGEN_TESTS_TEST_SUPPORT_H_
