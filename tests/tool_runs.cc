// tests/tool_runs.cc: runs of the built tools and other programs in a child
// process, through an emulator where one is named. POSIX only: a build for
// Windows runs these tests from a Linux build, with wine as the prefix.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/test_support.h"

namespace {

// A variable set to the empty string counts as unset, so the fallback applies then too.
std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Splits at whitespace with no quoting: "wine -x" gives two words, and a path with a space in it
// is cut. Blank text gives an empty list, which means no prefix.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The words that start a program, and pointers to them for exec: made
// before a fork, as the child may have too little memory to.
struct command_line {
  std::vector<std::string> words;
  // These point into the strings of words, so a copied command_line would still point into the
  // original, and changing words afterwards can leave them dangling.
  std::vector<char*> argv;
  bool is_windows = false;
};

// Expects a fresh command: words is replaced, but argv is only appended to.
void make_command(const std::vector<std::string>& prefix, const std::string& program,
                  const std::vector<std::string>& arguments, command_line* command) {
  command->words = prefix;
  command->words.push_back(program);
  command->words.insert(command->words.end(), arguments.begin(), arguments.end());
  command->argv.reserve(command->words.size() + 1);
  // Pointers are taken only once words is complete, as growth moves the strings. Prefix {"wine"},
  // program "a.exe" and argument "x" give argv wine, a.exe, x, null.
  for (std::string& word : command->words) command->argv.push_back(word.data());
  command->argv.push_back(nullptr);
}

[[noreturn]] void exec_command(const command_line& command) {
  execvp(command.argv[0], command.argv.data());
  // Reached only if execvp failed. _exit skips the exit handlers and buffered output that a forked
  // child shares with its parent.
  _exit(121);
}

run_result run_command(const command_line& command, const std::string& directory, const run_options& options) {
  temp_directory capture;
  const std::string out_path = capture.file("stdout");
  const std::string err_path = capture.file("stderr");
  int pipe_ends[2] = {-1, -1};
  if (options.output == standard_output_mode::broken_pipe) {
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    close(pipe_ends[0]);  // the reader is gone before the tool starts
  }

  const pid_t child = fork();
  if (child == 0) {
    // Comes first, so a relative input path or program path is resolved against directory.
    if (chdir(directory.c_str()) != 0) _exit(120);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err_fd, 2);
    close(err_fd);
    if (!options.input_path.empty()) {
      const int in_fd = open(options.input_path.c_str(), O_RDONLY);
      dup2(in_fd, 0);
      close(in_fd);
    }
    // This wins over input_path. The next open may then return 0, but the close after its dup2
    // frees 0 again.
    if (options.close_input) close(0);
    if (options.output == standard_output_mode::captured) {
      const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out_fd, 1);
      close(out_fd);
    } else if (options.output == standard_output_mode::closed) {
      close(1);
    } else if (options.output == standard_output_mode::full_device) {
      const int full_fd = open("/dev/full", O_WRONLY);
      dup2(full_fd, 1);
      close(full_fd);
    } else {
      dup2(pipe_ends[1], 1);
      close(pipe_ends[1]);
    }
    if (options.close_error) close(2);
    // With inherited_descriptors at 6, the tool starts with 3, 4 and 5 on /dev/null. open returns
    // the lowest free number, which may be a closed standard stream, hence the move to fd and the
    // close.
    for (int fd = 3; fd < options.inherited_descriptors; ++fd) {
      const int null_fd = open("/dev/null", O_RDONLY);
      if (null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
    // Nothing else of this process reaches the tool: the test runner's own
    // descriptors (ctest's log) would take the numbers a limit leaves free.
    close_range(static_cast<unsigned>(std::max(3, options.inherited_descriptors)), ~0U, 0);
    // A negative value leaves the inherited limit alone, while 0 is a real limit. Soft and hard
    // limits are set together, so an ordinary process can't raise its own again.
    const auto set_limit = [](int resource, long value) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (value >= 0) setrlimit(resource, &limit);
    };
    // The limits come after the opens above, which a low descriptor limit would make fail.
    set_limit(RLIMIT_FSIZE, options.file_size_limit);
    set_limit(RLIMIT_AS, options.address_space_limit);
    set_limit(RLIMIT_NOFILE, options.open_files_limit);
    if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
    // A Windows program has no SIGXFSZ to ignore, and wine would be killed
    // by it: a write past the file-size limit must fail instead.
    if (options.file_size_limit >= 0 && command.is_windows) std::signal(SIGXFSZ, SIG_IGN);
    exec_command(command);
  }
  if (pipe_ends[1] != -1) close(pipe_ends[1]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);

  run_result result;
  // Death by a signal is reported as a shell does: SIGPIPE, 13, gives 141. A tool that exits with
  // 141 itself looks the same.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  // Without captured output no such file is made here, and out is empty, as for a silent tool.
  result.out = read_file(out_path).value_or("");
  result.err = read_file(err_path).value_or("");
  return result;
}

}  // namespace

tested_tool tool_from(const char* variable, const std::string& built) {
  tested_tool tool;
  tool.program = setting(variable, built.c_str());
  tool.prefix = words(setting("RECGEN_TEST_PREFIX", RECGEN_PROGRAM_PREFIX));
  tool.is_windows = ends_with(tool.program, ".exe");
  return tool;
}

const tested_tool& tool_under_test() {
  // The environment is read at the first call only; later changes to it have no effect.
  static const tested_tool tool = tool_from("RECGEN_TEST_PROGRAM", RECGEN_BINARY);
  return tool;
}

bool can_start_with_closed_streams() { return !tool_under_test().is_windows; }

bool closes_a_standard_stream(const run_options& options) {
  return options.close_input || options.close_error || options.output == standard_output_mode::closed;
}

// Replaces the calling process without a fork, so its directory, limits and open streams pass to
// the tool as they stand.
void exec_recgen(const std::vector<std::string>& arguments) {
  const tested_tool& tool = tool_under_test();
  command_line command;
  make_command(tool.prefix, tool.program, arguments, &command);
  exec_command(command);
}

run_result run_tool(const tested_tool& tool, const std::string& directory, const std::vector<std::string>& arguments,
                    const run_options& options) {
  command_line command;
  make_command(tool.prefix, tool.program, arguments, &command);
  command.is_windows = tool.is_windows;
  return run_command(command, directory, options);
}

// No prefix is used and is_windows stays false, so SIGXFSZ is not ignored here even under a
// file-size limit.
run_result run_program(const std::string& program, const std::string& directory,
                       const std::vector<std::string>& arguments, const run_options& options) {
  command_line command;
  make_command({}, program, arguments, &command);
  return run_command(command, directory, options);
}

run_result run_recgen(const std::string& directory, const std::vector<std::string>& arguments,
                      const run_options& options) {
  return run_tool(tool_under_test(), directory, arguments, options);
}

// On Windows posix_text is not compared: one non-empty line of any wording will do after the fixed
// start.
bool is_creation_failure_message(const std::string& err, const std::string& path, const std::string& posix_text) {
  const std::string start = "I can't create output file: " + path + ": ";
  if (!tool_under_test().is_windows) return err == start + posix_text + "\n";
  // The min keeps substr from throwing when err is shorter than start.
  const std::string text = err.substr(std::min(err.size(), start.size()));
  // A rest of "denied\n" passes, its first newline being at 6 of 7 characters; "\n" alone and
  // "a\nb\n" do not.
  return err.compare(0, start.size(), start) == 0 && text.size() > 1 && text.find('\n') == text.size() - 1 &&
         text.find('\r') == std::string::npos;
}
