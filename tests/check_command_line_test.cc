// tests/check_command_line_test.cc: reading reccheck's options, files and recgen's arguments.
#include "checking/check_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests feed argument lists to read_check_command_line through this helper, which puts the
// program's name first, so the lists hold what a user types after it. A successful read is judged
// by the check_settings it fills, a refused one by the run_failure. The vector of pointers ends
// with the call, but the strings are literals, so paths and arguments can still be compared
// afterwards. Fitting keys to a record length is a separate step, fit_keys, that runs on settings
// already read.
bool read_arguments(std::vector<const char*> arguments, check_settings* settings, run_failure* failure) {
  arguments.insert(arguments.begin(), "reccheck");
  return read_check_command_line(static_cast<int>(arguments.size()), arguments.data(), settings, failure);
}

}  // namespace

TEST(CheckCommandLine, ReadsGroupedOptionsKeysFilesAndRecgensArguments) {
  check_settings settings;
  run_failure failure;
  // Options and files are mixed on purpose: a lone "-" counts as a file, and -k takes its value as
  // the next argument or attached.
  ASSERT_TRUE(read_arguments({"a", "-se", "-k", "7:3", "-", "-k2-4", "b", "--", "-l20", "-fignored", "1:5", "30"},
                             &settings, &failure));
  EXPECT_TRUE(settings.check_order);
  EXPECT_TRUE(settings.exact_order);
  ASSERT_EQ(3, settings.file_count);
  EXPECT_STREQ("a", settings.files[0]);
  EXPECT_STREQ("-", settings.files[1]);
  EXPECT_STREQ("b", settings.files[2]);
  ASSERT_EQ(2, settings.key_count);
  // Positions are typed from 1 and kept as offsets from 0: 7:3 is a start and a width, so offset
  // 6, width 3.
  EXPECT_EQ(6, settings.keys[0].offset);
  EXPECT_EQ(3, settings.keys[0].width);
  // 2-4 is a first and a last position, both included: offset 1, width 4 - 2 + 1 = 3.
  EXPECT_EQ(1, settings.keys[1].offset);
  EXPECT_EQ(3, settings.keys[1].width);
  ASSERT_TRUE(settings.has_command_line);
  EXPECT_EQ(20, settings.recgen.record_length);
  EXPECT_EQ(30, settings.recgen.record_count);
  EXPECT_EQ(1u, settings.recgen.fields.count);
}

TEST(CheckCommandLine, FitsKeysToTheRecordLength) {
  check_settings settings;
  run_failure failure;
  // The key 5:6 covers offsets 4 to 9, so 10 is the shortest record that holds it and 9 is one too
  // short.
  ASSERT_TRUE(read_arguments({"-s", "-k", "5:6", "f"}, &settings, &failure));
  EXPECT_TRUE(fit_keys(&settings, 10, &failure));
  EXPECT_FALSE(fit_keys(&settings, 9, &failure));
  EXPECT_EQ(1, failure.status);
  // The failure carries the key as it was typed and the record length as text.
  EXPECT_STREQ("5:6", failure.argument);
  EXPECT_STREQ("9", failure.detail);
}

// reccheck's status for recgen's arguments is 1, whatever status recgen
// itself gives for them (2 for a field), and recgen's message is kept
// after a prefix that names recgen's arguments.
TEST(CheckCommandLine, RefusesRecgensArgumentsWithStatusOne) {
  struct refusal {
    std::vector<const char*> arguments;
    const char* message;
    const char* argument;
  };
  // In the first row the field needs 20 bytes and the record has 10. The last row has nothing
  // after "--", which gives the usage line and an empty argument.
  const refusal refusals[] = {
      {{"f", "--", "-l10", "1:20", "5"}, "Field out of range: %s\n", "1:20"},
      {{"f", "--", "5", "1x"}, "Invalid Field specification: %s\n", "1x"},
      {{"f", "--", "-x", "5"}, "Invalid option: %s\n%s", "-x"},
      {{"f", "--"}, usage_line, ""},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.argument);
    check_settings settings;
    run_failure failure;
    EXPECT_FALSE(read_arguments(r.arguments, &settings, &failure));
    EXPECT_EQ(1, failure.status);
    // The message is still a format here, its %s unfilled; the argument is held beside it and
    // compared on its own.
    EXPECT_EQ(std::string(recgen_arguments_prefix) + r.message, failure.message);
    EXPECT_STREQ(r.argument, failure.argument);
  }
}

// --help and --version before "--" ask for their text, wherever they
// stand and whatever follows; after "--" they are recgen's arguments.
TEST(CheckCommandLine, TakesHelpAndVersionBeforeRecgensArguments) {
  struct request_case {
    std::vector<const char*> arguments;
    check_request request;
  };
  // The first request read wins, so --version before --help gives the version, and the unknown -x
  // after --help is not refused.
  const request_case cases[] = {
      {{"--help"}, check_request::help},
      {{"--version"}, check_request::version},
      {{"-s", "f", "--help", "-x"}, check_request::help},
      {{"--version", "--help"}, check_request::version},
      {{"f", "--help", "--", "-x"}, check_request::help},
      {{"f", "--", "-l10", "5"}, check_request::check},
  };
  for (const request_case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    check_settings settings;
    run_failure failure;
    EXPECT_TRUE(read_arguments(c.arguments, &settings, &failure));
    EXPECT_EQ(c.request, settings.request);
  }
  // An unknown option ahead of --help is refused first, --help must match whole, and -e is refused
  // here without the -s it had in -se.
  const std::vector<const char*> refused[] = {{"-x", "--help"}, {"--helpx"}, {"-e", "f"}, {"f", "--", "--help"}};
  for (const std::vector<const char*>& arguments : refused) {
    SCOPED_TRACE(arguments.back());
    check_settings settings;
    run_failure failure;
    EXPECT_FALSE(read_arguments(arguments, &settings, &failure));
    EXPECT_EQ(1, failure.status);
  }
}

// -o takes its file attached or as the next argument, grouped after other
// letters too; the last one given counts. A missing or empty one is a
// usage error.
TEST(CheckCommandLine, TakesTheReportsFileAsTheOtherValuesAreTaken) {
  struct report_case {
    std::vector<const char*> arguments;
    const char* path;  // none: refused
  };
  const report_case cases[] = {
      {{"f"}, nullptr},
      {{"-o", "r", "f"}, "r"},
      {{"-or", "f"}, "r"},
      {{"f", "-so", "r"}, "r"},
      {{"-o", "-", "f"}, "-"},
      {{"-o", "a", "-ob", "f"}, "b"},
      {{"-o", "r", "f", "--", "5"}, "r"},
  };
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    check_settings settings;
    run_failure failure;
    ASSERT_TRUE(read_arguments(c.arguments, &settings, &failure));
    if (c.path == nullptr) {
      EXPECT_EQ(nullptr, settings.report_path);
    } else {
      EXPECT_STREQ(c.path, settings.report_path);
    }
    // A count of 1 shows that the value of -o, even "-", was not also taken as a file to check.
    EXPECT_EQ(1, settings.file_count);
  }
  // In the last list -o takes "r", which leaves no file to check before "--".
  const std::vector<const char*> refused[] = {{"f", "-o"}, {"-o", "", "f"}, {"-o", "r", "--", "5"}};
  for (const std::vector<const char*>& arguments : refused) {
    SCOPED_TRACE(arguments.back());
    check_settings settings;
    run_failure failure;
    EXPECT_FALSE(read_arguments(arguments, &settings, &failure));
    EXPECT_EQ(1, failure.status);
  }
}

// -j N and -jN, as -l takes its value; 1 to most_check_threads.
TEST(CheckCommandLine, ReadsTheThreadCount) {
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"-j", "8", "f"}, std::vector<const char*>{"-j8", "f"},
        std::vector<const char*>{"-sj8", "f"}, std::vector<const char*>{"f", "-j", "8", "--", "5"}}) {
    check_settings settings;
    run_failure failure;
    ASSERT_TRUE(read_arguments(arguments, &settings, &failure)) << arguments[0];
    EXPECT_EQ(8, settings.threads);
    EXPECT_EQ(1, settings.file_count);
  }
  check_settings settings;
  run_failure failure;
  ASSERT_TRUE(read_arguments({"f"}, &settings, &failure));
  // 0 stands for no -j given; it can't be confused with a typed value, since "0" is refused below.
  EXPECT_EQ(0, settings.threads);
  // "-1" is taken as the value of -j, not as another option, so the message names it as a thread
  // count.
  for (const char* count : {"0", "257", "1024", "x", "-1", "4x"}) {
    check_settings refused;
    EXPECT_FALSE(read_arguments({"-j", count, "f"}, &refused, &failure)) << count;
    EXPECT_STREQ("reccheck: invalid thread count: %s (1 to 256)\n%s", failure.message);
    EXPECT_STREQ(count, failure.argument);
  }
  EXPECT_FALSE(read_arguments({"f", "-j"}, &settings, &failure));
  EXPECT_STREQ("reccheck: -j needs a thread count\n%s", failure.message);
  ASSERT_TRUE(read_arguments({"-j", "256", "f"}, &settings, &failure));
  // The limit is also spelled out in the expected message and in the values 256 and 257 above, so
  // a new most_check_threads means changing those too.
  EXPECT_EQ(most_check_threads, settings.threads);
}
