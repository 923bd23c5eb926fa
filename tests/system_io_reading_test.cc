// tests/system_io_reading_test.cc: opening and reading files through the tool's system calls.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "system/system_io.h"
#include "tests/test_support.h"

// Checks the file calls against real files in a temporary directory: reading to the end, error
// codes, and the identity and kind of a file. Calls that fail return -1 or false and leave the
// system's code in `error`, which the tests compare with the value the platform gives. Identities
// are taken both from an open descriptor and from a path, and same_file decides whether two of
// them mean one file. Windows and POSIX part ways where directories, devices and FIFOs are
// concerned, so those checks are chosen by _WIN32.
TEST(SystemIoReading, ReadsAFileToItsEnd) {
  temp_directory directory;
  const std::string content(70000, 'x');
  write_file(directory.file("in"), content);
  int error = 0;
  const int fd = open_input_file(directory.file("in").c_str(), &error);
  ASSERT_GE(fd, 0);
  std::string read;
  char buffer[4096];
  // With a 4096-byte buffer, 70000 bytes need at least 18 reads, as 17 full ones reach only 69632.
  // The loop ends on 0 as well as on -1, so the comparison after it catches a read that failed
  // early.
  for (std::int64_t got; (got = read_some(fd, buffer, sizeof buffer, &error)) > 0;) {
    read.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(content, read);
  // A read at the end gives 0 again, not an error.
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
  // On Windows the code is a system error number, not an errno value.
  EXPECT_EQ(ERROR_ACCESS_DENIED, error);
  EXPECT_STRNE("", system_error_text(error));
#else
  const int fd = open_input_file(directory.path.c_str(), &error);  // a directory opens, but reads fail
  ASSERT_GE(fd, 0);
  char buffer[16];
  // Cleared so that EISDIR below can only have come from the read.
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
  EXPECT_EQ(a.changed_nanoseconds, a_again.changed_nanoseconds);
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

// A file written again with the same bytes and given back its old
// modification time (as `cp -p`, `rsync -t` or `touch -d` would give it)
// keeps its inode, size and modification time, and still shows another
// identity: its change time is one that no program can set.
TEST(SystemIoReading, AModificationTimeSetBackDoesNotHideAChange) {
  temp_directory directory;
  const std::string path = directory.file("a");
  write_file(path, "12345");
  int error = 0;
  file_identity before;
  ASSERT_TRUE(identify_path(path.c_str(), &before, &error));
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path);
  file_identity after = before;
  // A coarse clock may give the change the same time as the writing: wait
  // for the next tick, a bounded number of times.
  for (int tries = 0; tries < 100 && after.changed_nanoseconds == before.changed_nanoseconds; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    write_file(path, "12345");
    std::filesystem::last_write_time(path, modified);
    ASSERT_TRUE(identify_path(path.c_str(), &after, &error));
  }
  EXPECT_EQ(modified, std::filesystem::last_write_time(path));
  EXPECT_TRUE(same_file(before, after));
  EXPECT_EQ(before.size, after.size);
  EXPECT_NE(before.changed_nanoseconds, after.changed_nanoseconds);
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
  // Closed before the path is looked up, so the second identity owes nothing to an open
  // descriptor.
  EXPECT_TRUE(close_file(fd));
  ASSERT_TRUE(identify_path(directory.file("a").c_str(), &named, &error));
  EXPECT_TRUE(same_file(opened, named));
  EXPECT_EQ(5, named.size);
  ASSERT_TRUE(identify_path(directory.path.c_str(), &named, &error));
  EXPECT_EQ(file_kind::directory, named.kind);
  // Looking up and opening a missing path must both give an error that is_missing_file_error
  // recognises.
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
