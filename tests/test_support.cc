// tests/test_support.cc: temporary directories, files and captured standard
// error, on every system the tests are built for. Runs of the built tool are
// in tests/tool_runs.cc.
#include "tests/test_support.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

temp_directory::temp_directory(const std::string& base_path) {
  // The counter keeps names apart within this process and the random number keeps them apart
  // between processes running at once.
  static std::atomic<unsigned> made{0};
  const std::filesystem::path base =
      base_path.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base_path);
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "recgen-test-" + std::to_string(seed()) + "-" + std::to_string(made++);
    std::error_code failed;
    // True only when this call made the directory, so a name already taken leads to another
    // attempt instead of a shared directory. Errors end up in `failed` and also use up an attempt;
    // after 100 the constructor throws.
    if (std::filesystem::create_directory(base / name, failed)) {
      path = (base / name).generic_string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made in " + base.string());
}

temp_directory::~temp_directory() {
  // The error_code overload reports a failed removal here instead of throwing out of a destructor.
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

std::string console_characters(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') continue;
    if (text[i] != '\x1b' || i + 1 == text.size() || text[i + 1] != '[') {
      plain += text[i];
      continue;
    }
    // Skips ESC and '[', then stops on the closing letter, which the loop's own ++i passes. For
    // ESC "[31mok", i goes from 0 to 2, stops at the 'm' in 4, and "ok" is kept. A sequence cut
    // off before its letter drops the rest of the text.
    i += 2;
    while (i < text.size() && !((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) ++i;
  }
  return plain;
}

std::string standard_error_of(const std::function<void()>& write) {
  temp_directory directory;
  const std::string path = directory.file("stderr");
  // Keeps the real standard error on a spare descriptor, so that it can be put back once `write`
  // returns.
  const int saved = dup(2);
  const int capture = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(capture, 2);
  close(capture);
  write();
  dup2(saved, 2);
  close(saved);
  return read_file(path).value_or("");
}

std::vector<std::string> with_private_copy_of(const std::string& source) {
  // The second cd is needed because the shell still stands in the directory beneath the new mount.
  // `source` must be an absolute path outside the working directory, or the tmpfs would hide it.
  // The script stands between single quotes below, so it can hold none itself.
  const std::string in_namespace =
      "mount -t tmpfs none \"$PWD\" && cd \"$PWD\" && { [ \"$OMPI_COMM_WORLD_RANK\" != 1 ] || sleep 0.05; } && "
      "cp -p \"$0\" . && stat -c \"%i %s %y %z\" \"${0##*/}\" >>\"$0.seen\" && exec \"$@\"";
  return {"/bin/sh", "-c", "exec unshare -m sh -c '" + in_namespace + "' \"$0\" \"$@\"", source};
}

bool only_change_times_differ(const std::string& source) {
  // Each line: "INODE SIZE DATE TIME ZONE DATE TIME ZONE", the modification
  // time, then the change time.
  std::istringstream seen(read_file(source + ".seen").value_or(""));
  std::vector<std::vector<std::string>> copies;
  for (std::string line; std::getline(seen, line);) {
    std::istringstream words(line);
    copies.emplace_back();
    for (std::string word; words >> word;) copies.back().push_back(word);
    // Eight words are also what the iterator offsets below rely on.
    if (copies.back().size() != 8) return false;
  }
  for (std::size_t i = 1; i < copies.size(); ++i) {
    const std::vector<std::string>& first = copies[0];
    const std::vector<std::string>& copy = copies[i];
    // Words 0 to 4 (inode, size, modification time) must match the first copy's, and words 5 to 7
    // must not all match.
    if (!std::equal(first.begin(), first.begin() + 5, copy.begin()) ||
        std::equal(first.begin() + 5, first.end(), copy.begin() + 5)) {
      return false;
    }
  }
  return copies.size() >= 2;
}
