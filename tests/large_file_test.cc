// tests/large_file_test.cc: a file past 4 GiB, where offsets of 32 bits would stop the run.
// 64-bit offsets here too, to look at the file.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier): the C library asks for this name

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace {

constexpr const char* roomy_place = "/dev/shm";  // memory, not disk, where there is one
constexpr std::int64_t record_count = 357913942;
constexpr std::int64_t file_size = record_count * 12;  // 4 GiB and 8 bytes
static_assert(file_size > (std::int64_t{1} << 32));

std::int64_t free_bytes(const char* directory) {
  struct statvfs room {};
  if (statvfs(directory, &room) != 0) return 0;
  return static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
}

}  // namespace

TEST(LargeFile, WritesPastFourGibibytes) {
  const char* asked = std::getenv("RECGEN_TEST_LARGE_FILE");
  if (sizeof(void*) > 4 && (asked == nullptr || std::string(asked) != "1")) {
    GTEST_SKIP() << "runs on 32-bit builds, or with RECGEN_TEST_LARGE_FILE=1: it writes 4 GiB to " << roomy_place;
  }
  if (free_bytes(roomy_place) < file_size + (std::int64_t{256} << 20)) {
    GTEST_SKIP() << "no room for a file of " << file_size << " bytes in " << roomy_place;
  }
  temp_directory directory(roomy_place);
  const std::string path = directory.file("large.dat");
  const run_result result = run_recgen(directory.path, {"-f" + path, std::to_string(record_count)});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(static_cast<std::size_t>((record_count - 1) / 1000), result.out.size());

  struct stat file {};
  ASSERT_EQ(0, stat(path.c_str(), &file));
  EXPECT_EQ(file_size, static_cast<std::int64_t>(file.st_size));
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char last_line[12];
  const ssize_t got = pread(fd, last_line, sizeof last_line, file_size - 12);
  close(fd);
  ASSERT_EQ(12, got);
  EXPECT_EQ("357913941-\r\n", std::string(last_line, sizeof last_line));
}
