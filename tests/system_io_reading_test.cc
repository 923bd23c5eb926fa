// tests/system_io_reading_test.cc: opening and reading files through the tool's system calls.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdint>
#include <string>

#include "system/system_io.h"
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

TEST(SystemIoReading, TellsOneFileFromAnotherAndItsKind) {
  temp_directory directory;
  write_file(directory.file("a"), "12345");
  write_file(directory.file("b"), "12345");
  int error = 0;
  const int first = open_input_file(directory.file("a").c_str(), &error);
  const int again = open_input_file(directory.file("a").c_str(), &error);
  const int other = open_input_file(directory.file("b").c_str(), &error);
  ASSERT_GE(first, 0);
  ASSERT_GE(again, 0);
  ASSERT_GE(other, 0);
  file_identity a;
  file_identity a_again;
  file_identity b;
  ASSERT_TRUE(identify_file(first, &a, &error));
  ASSERT_TRUE(identify_file(again, &a_again, &error));
  ASSERT_TRUE(identify_file(other, &b, &error));
  EXPECT_EQ(file_kind::regular, a.kind);
  EXPECT_EQ(5, a.size);
  EXPECT_TRUE(same_file(a, a_again));
  EXPECT_EQ(a.modified_nanoseconds, a_again.modified_nanoseconds);
  EXPECT_FALSE(same_file(a, b));
  for (const int fd : {first, again, other}) EXPECT_TRUE(close_file(fd));
#ifndef _WIN32
  const int null_device = open_input_file("/dev/null", &error);
  ASSERT_GE(null_device, 0);
  file_identity device;
  ASSERT_TRUE(identify_file(null_device, &device, &error));
  EXPECT_EQ(file_kind::character_device, device.kind);
  EXPECT_TRUE(close_file(null_device));
#endif
  EXPECT_GE(usable_processor_count(), 1);
}

// A path's identity, found without opening it, is the open file's; a path
// with nothing there says so.
TEST(SystemIoReading, IdentifiesAPathWithoutOpeningIt) {
  temp_directory directory;
  write_file(directory.file("a"), "12345");
  int error = 0;
  const int fd = open_input_file(directory.file("a").c_str(), &error);
  ASSERT_GE(fd, 0);
  file_identity opened;
  file_identity named;
  ASSERT_TRUE(identify_file(fd, &opened, &error));
  EXPECT_TRUE(close_file(fd));
  ASSERT_TRUE(identify_path(directory.file("a").c_str(), &named, &error));
  EXPECT_TRUE(same_file(opened, named));
  EXPECT_EQ(5, named.size);
  ASSERT_TRUE(identify_path(directory.path.c_str(), &named, &error));
  EXPECT_EQ(file_kind::directory, named.kind);
  EXPECT_FALSE(identify_path(directory.file("none").c_str(), &named, &error));
  EXPECT_TRUE(is_missing_file_error(error));
  EXPECT_LT(open_input_file(directory.file("none").c_str(), &error), 0);
  EXPECT_TRUE(is_missing_file_error(error));
#ifndef _WIN32
  // A FIFO that nobody writes: opening it would wait.
  const std::string fifo = directory.file("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  ASSERT_TRUE(identify_path(fifo.c_str(), &named, &error));
  EXPECT_EQ(file_kind::fifo_or_socket, named.kind);
#endif
}
