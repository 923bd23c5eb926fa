// tests/test_support.h: temporary directories, files and runs of the built tool.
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

// A fresh directory, removed with everything in it when the object goes.
struct temp_directory {
  temp_directory();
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

enum class standard_output_mode {
  captured,
  closed,       // the tool starts with descriptor 1 closed
  broken_pipe,  // a pipe whose reader has already gone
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

// Runs `program` (a path) with `arguments` in `directory`.
run_result run_program(const std::string& program, const std::string& directory,
                       const std::vector<std::string>& arguments, const run_options& options = {});

// Runs the built recgen with `arguments` in `directory`.
run_result run_recgen(const std::string& directory, const std::vector<std::string>& arguments,
                      const run_options& options = {});

#endif  // RECGEN_TESTS_TEST_SUPPORT_H_
