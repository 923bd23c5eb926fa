// tests/many_writers_test.cc: recgen-mpi's MPI-free parts: the ranges, the part names and its first argument.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "many_writers/writer_arguments.h"
#include "ranges/part_ranges.h"

// Checks the pure calculations behind splitting a run among writers, with no process or file
// involved. part_range divides a record count into consecutive ranges, part_file_name turns a part
// number into a file name, and read_writer_arguments picks a mode and hands the remaining words
// on. The tests share no state, so they can run in any order. Two of them walk tables of cases,
// while the range test crosses record counts with part counts and checks properties of the result.
TEST(PartRange, CoversTheRunInOrderWithSizesThatDifferByOne) {
  const std::int64_t counts[] = {0, 1, 2, 5, 7, 1000, 999'999, 2147483647};
  const int rank_counts[] = {1, 2, 3, 4, 5, 8, 15, 16, 1000};
  for (const std::int64_t count : counts) {
    for (const int parts : rank_counts) {
      SCOPED_TRACE(std::to_string(count) + " records, " + std::to_string(parts) + " parts");
      // These start at the opposite extremes, so the first part's size replaces both; with 0
      // records both stay 0.
      std::int64_t smallest = count;
      std::int64_t largest = 0;
      std::int64_t next = 0;
      for (int part = 0; part < parts; ++part) {
        const record_range range = part_range(count, part, parts);
        // Each range must begin where the previous one ended, so a gap and an overlap both fail
        // here, and the check after the loop catches records left over at the end.
        EXPECT_EQ(next, range.first);
        // More parts than records is allowed: 7 records in 1000 parts gives ranges of 0 or 1.
        EXPECT_GE(range.count, 0);
        next = range.first + range.count;
        smallest = std::min(smallest, range.count);
        largest = std::max(largest, range.count);
      }
      EXPECT_EQ(count, next);
      EXPECT_LE(largest - smallest, 1);
    }
  }
  // The most ranks and records there can be: no product overflows.
  const record_range last = part_range(2147483647, 2147483646, 2147483647);
  EXPECT_EQ(2147483646, last.first);
  EXPECT_EQ(1, last.count);
  // An odd count shows which part gets the extra record: the first of two takes 1073741823 and the
  // second 1073741824.
  EXPECT_EQ(1073741823, part_range(2147483647, 1, 2).first);
}

TEST(PartFileName, PadsTheRankToTheWidthOfTheLastOne) {
  struct name_case {
    int part;
    int parts;
    std::string name;
  };
  // The width comes from the highest part number, not from the count of parts: 10 parts end at 9
  // and need one digit, 11 end at 10 and need two.
  const name_case cases[] = {
      {0, 1, "out.dat.0"},
      {0, 4, "out.dat.0"},
      {3, 4, "out.dat.3"},
      {9, 10, "out.dat.9"},
      {0, 11, "out.dat.00"},
      {10, 11, "out.dat.10"},
      {0, 16, "out.dat.00"},
      {15, 16, "out.dat.15"},
      {7, 101, "out.dat.007"},
      {100, 101, "out.dat.100"},
      {42, 1000, "out.dat.042"},
      {0, 2147483647, "out.dat.0000000000"},
      {2147483646, 2147483647, "out.dat.2147483646"},
  };
  for (const name_case& c : cases) EXPECT_EQ(c.name, part_file_name("out.dat", c.part, c.parts));
  // The parts sort by name in their order, as the shell's "FILE.*" lists them.
  for (int part = 1; part < 16; ++part) EXPECT_LT(part_file_name("t", part - 1, 16), part_file_name("t", part, 16));
  // An empty base name stays empty instead of becoming a bare suffix such as ".2".
  EXPECT_EQ("", part_file_name("", 2, 4));
  EXPECT_EQ("dir/x.2", part_file_name("dir/x", 2, 3));
}

TEST(ReadWriterArguments, TakesOnlyTheFirstArgumentAndHandsOnTheRest) {
  struct arguments_case {
    std::vector<const char*> argv;
    bool accepted;
    // This and the next three fields are compared only in accepted rows, and message only in
    // refused ones.
    writer_mode mode;
    int part;
    int parts;
    int recgen_arguments;  // after the word that stands for the program name
    std::string message;
  };
  const arguments_case cases[] = {
      {{"recgen-mpi"}, true, writer_mode::shared_file, 0, 1, 0, ""},
      {{"recgen-mpi", "-r", "10"}, true, writer_mode::shared_file, 0, 1, 2, ""},
      {{"recgen-mpi", "--parts"}, true, writer_mode::parts, 0, 1, 0, ""},
      {{"recgen-mpi", "--parts", "-l20", "5"}, true, writer_mode::parts, 0, 1, 2, ""},
      {{"recgen-mpi", "--part", "3/8", "5"}, true, writer_mode::one_part, 3, 8, 1, ""},
      {{"recgen-mpi", "--part", "0/1"}, true, writer_mode::one_part, 0, 1, 0, ""},
      {{"recgen-mpi", "--part", "007/0010"}, true, writer_mode::one_part, 7, 10, 0, ""},
      {{"recgen-mpi", "--part", "2147483646/2147483647"}, true, writer_mode::one_part, 2147483646, 2147483647, 0, ""},
      // Later, they are recgen's arguments (which it refuses).
      {{"recgen-mpi", "5", "--parts"}, true, writer_mode::shared_file, 0, 1, 2, ""},
      {{"recgen-mpi", "--parts", "--parts"}, true, writer_mode::parts, 0, 1, 1, ""},
      {{"recgen-mpi", "--part"}, false, writer_mode::shared_file, 0, 1, 0, "The '--part' option requires R/N.\n"},
      {{"recgen-mpi", "--part", "4/4"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "1/0"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "3"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "/4"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "1/"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "1/4x"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "-1/4"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "1/2/3"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "1/2147483648"}, false, writer_mode::shared_file, 0, 1, 0, invalid_part_message},
      {{"recgen-mpi", "--part", "1/99999999999999999999999"},
       false,
       writer_mode::shared_file,
       0,
       1,
       0,
       invalid_part_message},
      {{"recgen-mpi", "--part=1/4"}, true, writer_mode::shared_file, 0, 1, 1, ""},
  };
  for (const arguments_case& c : cases) {
    // Only rows with more than two words get a label, since argv[2] doesn't exist in the shorter
    // ones.
    SCOPED_TRACE(c.argv.size() > 2 ? std::string(c.argv[1]) + " " + c.argv[2] : "");
    writer_arguments arguments;
    run_failure failure;
    // The vector has no null entry after its last word, unlike main's argv, so argc is the only
    // bound.
    const int argc = static_cast<int>(c.argv.size());
    ASSERT_EQ(c.accepted, read_writer_arguments(argc, c.argv.data(), &arguments, &failure));
    if (!c.accepted) {
      EXPECT_EQ(1, failure.status);
      EXPECT_EQ(c.message, failure.message);
      // A message with a placeholder needs the refused word passed beside it. The row without a
      // value after --part has no argv[2], but its message has no placeholder either.
      if (c.message.find("%s") != std::string::npos) {
        EXPECT_STREQ(c.argv[2], failure.argument);
      }
      continue;
    }
    EXPECT_EQ(c.mode, arguments.mode);
    EXPECT_EQ(c.part, arguments.part);
    EXPECT_EQ(c.parts, arguments.parts);
    ASSERT_EQ(c.recgen_arguments + 1, arguments.argc);
    // The result must point into the caller's own array, with the last consumed word in the
    // program name's place. For "--part 3/8 5", argc is 4 and the new argc 2, so argv moves on by
    // 2 and starts at "3/8".
    EXPECT_EQ(c.argv.data() + (argc - arguments.argc), arguments.argv);
  }
}
