// tests/system_io_reading_test.cc: opening and reading files through the tool's system calls.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdint>
#include <string>

#include "generation/system_io.h"
#include "tests/test_support.h"

TEST(SystemIoReading, ReadsAFileToItsEnd) {
  temp_directory directory;
  const std::string content(70000, 'x');
  write_file(directory.file("in"), content);
  int error = 0;
  const int fd = open_input_file(directory.file("in").c_str(), &error);
  ASSERT_GE(fd, 0);
  std::string read;
  char buffer[4096];
  for (std::int64_t got; (got = read_some(fd, buffer, sizeof buffer, &error)) > 0;) {
    read.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(content, read);
  EXPECT_EQ(0, read_some(fd, buffer, sizeof buffer, &error));
  EXPECT_TRUE(close_file(fd));
}

TEST(SystemIoReading, ReportsTheSystemsReason) {
  temp_directory directory;
  int error = 0;
  EXPECT_EQ(-1, open_input_file(directory.file("missing").c_str(), &error));
  EXPECT_EQ(ENOENT, error);

#ifdef _WIN32
  // Windows refuses to open a directory as a file.
  EXPECT_EQ(-1, open_input_file(directory.path.c_str(), &error));
  EXPECT_EQ(ERROR_ACCESS_DENIED, error);
  EXPECT_STRNE("", system_error_text(error));
#else
  const int fd = open_input_file(directory.path.c_str(), &error);  // a directory opens, but reads fail
  ASSERT_GE(fd, 0);
  char buffer[16];
  error = 0;
  EXPECT_EQ(-1, read_some(fd, buffer, sizeof buffer, &error));
  EXPECT_EQ(EISDIR, error);
  close_file(fd);
#endif
}
