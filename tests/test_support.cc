// tests/test_support.cc: temporary directories, files and runs of the built tool.
#include "tests/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

temp_directory::temp_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/recgen-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

temp_directory::~temp_directory() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string standard_error_of(const std::function<void()>& write) {
  temp_directory directory;
  const std::string path = directory.file("stderr");
  const int saved = dup(2);
  const int capture = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(capture, 2);
  close(capture);
  write();
  dup2(saved, 2);
  close(saved);
  return read_file(path).value_or("");
}

run_result run_recgen(const std::string& directory, const std::vector<std::string>& arguments,
                      const run_options& options) {
  return run_program(RECGEN_BINARY, directory, arguments, options);
}

run_result run_program(const std::string& program_path, const std::string& directory,
                       const std::vector<std::string>& arguments, const run_options& options) {
  temp_directory capture;
  const std::string out_path = capture.file("stdout");
  const std::string err_path = capture.file("stderr");
  int pipe_ends[2] = {-1, -1};
  if (options.output == standard_output_mode::broken_pipe) {
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    close(pipe_ends[0]);  // the reader is gone before the tool starts
  }

  std::vector<char*> argv;
  std::string program = program_path;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(120);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err_fd, 2);
    close(err_fd);
    if (!options.input_path.empty()) {
      const int in_fd = open(options.input_path.c_str(), O_RDONLY);
      dup2(in_fd, 0);
      close(in_fd);
    }
    if (options.close_input) close(0);
    if (options.output == standard_output_mode::captured) {
      const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out_fd, 1);
      close(out_fd);
    } else if (options.output == standard_output_mode::closed) {
      close(1);
    } else {
      dup2(pipe_ends[1], 1);
      close(pipe_ends[1]);
    }
    if (options.close_error) close(2);
    for (int fd = 3; fd < options.inherited_descriptors; ++fd) {
      const int null_fd = open("/dev/null", O_RDONLY);
      if (null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
    const auto set_limit = [](int resource, long value) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (value >= 0) setrlimit(resource, &limit);
    };
    set_limit(RLIMIT_FSIZE, options.file_size_limit);
    set_limit(RLIMIT_AS, options.address_space_limit);
    set_limit(RLIMIT_NOFILE, options.open_files_limit);
    if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
    execv(argv[0], argv.data());
    _exit(121);
  }
  if (pipe_ends[1] != -1) close(pipe_ends[1]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);

  run_result result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.out = read_file(out_path).value_or("");
  result.err = read_file(err_path).value_or("");
  return result;
}
