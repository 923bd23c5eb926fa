// tests/ranks_test.cc: the ranks of a run as threads: agreement, messages, the one shared file; the fault engine
// that wraps them.
#include "ranks/ranks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generation/heap_array.h"
#include "ranks/fault_ranks.h"
#include "ranks/thread_ranks.h"
#include "system/system_io.h"
#include "tests/test_support.h"

namespace {

// Runs `body` on `count` ranks and hands back their exit statuses, indexed by rank. The
// EXPECT_TRUE does not stop the test, so a run that fails to start is told here and again by the
// caller's comparison with its expected vector. The bodies below capture nothing: what they need
// beyond `world` has to come through `context`, which must outlive the run.
std::vector<int> run(int count, rank_body body, void* context = nullptr) {
  thread_run_options options;
  options.count = count;
  std::vector<int> statuses;
  EXPECT_TRUE(run_on_threads(options, body, context, &statuses));
  return statuses;
}

// The parameter is the number of ranks. One rank is among the counts because it is a boundary for
// the agreements: it is first, last and root at once.
class RanksOnThreads : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(RanksOnThreads, AgreeOnEveryRank) {
  // Each rank's status packs what it saw, so that every rank is checked.
  const std::vector<int> statuses = run(GetParam(), [](const ranks& world, void*) {
    const int n = world.count;
    // With n at least 1, `n == 0` is false, so the second call must give false on all ranks though
    // the last rank alone says no. With one rank, that rank is itself the last.
    bool right = on_every_rank(world, true) && on_every_rank(world, world.rank != n - 1) == (n == 0);
    right = right && !on_every_rank(world, world.rank != n - 1);
    // For n = 3 the ranks offer 0, 10, 20 and the highest is 20; they offer 100, 99, 98 and the
    // lowest is 98; they offer 1, 2, 3 and the sum is 6 = 3 * 4 / 2. The extremes lie on the last
    // rank, so an answer taken from rank 0 alone would differ.
    right = right && highest_on_ranks(world, world.rank * 10) == (n - 1) * 10;
    right = right && lowest_on_ranks(world, 100 - world.rank) == 100 - (n - 1);
    right = right && sum_on_ranks(world, world.rank + 1) == std::int64_t{n} * (n + 1) / 2;
    // For n = 5 ranks 2, 3 and 4 hold the condition and the lowest is 5 / 2 = 2. Where no rank
    // holds it the answer is n, one past the last rank.
    right = right && lowest_rank_where(world, world.rank >= n / 2) == n / 2;
    right = right && lowest_rank_where(world, false) == n;
    const std::vector<int> all = values_of_ranks(world, world.rank * 3);
    for (int r = 0; r < n; ++r) right = right && all[static_cast<std::size_t>(r)] == r * 3;
    // The root is the last rank, and the others start from 0, so a broadcast that assumed rank 0
    // as its source would spread the 0.
    std::int64_t value = world.rank == n - 1 ? 4242 : 0;
    broadcast_value(world, n - 1, &value);
    right = right && value == 4242;
    std::vector<std::uint64_t> tallies = {1, std::uint64_t(world.rank), 5};
    // The sums are by position: three ranks give 1+1+1 = 3, 0+1+2 = 3 and 5+5+5 = 15. The result
    // is looked at on rank 0 alone, the root; the other ranks' arrays are not checked after the
    // call.
    sum_at_root(world, tallies.data(), tallies.size());
    if (world.rank == 0) {
      right = right && tallies[0] == std::uint64_t(n) && tallies[1] == std::uint64_t(n) * (n - 1) / 2 &&
              tallies[2] == std::uint64_t(n) * 5;
    }
    return right ? 0 : 1;
  });
  EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(GetParam()), 0), statuses);
}

TEST_P(RanksOnThreads, MessagesArriveInOrderFromEachRank) {
  const std::vector<int> statuses = run(GetParam(), [](const ranks& world, void*) {
    if (world.rank != 0) {
      for (int k = 0; k < 3; ++k) send_bytes(world, 0, std::to_string(world.rank) + ":" + std::to_string(k));
      // A long message follows the short ones from the same rank, so order is checked across sizes
      // too. The letter is the rank's own, 'b' for rank 1, which shows a message credited to
      // another sender.
      send_bytes(world, 0, std::string(100000, static_cast<char>('a' + world.rank)));
      return 0;
    }
    // The later ranks first: each rank's messages wait for their reader.
    bool right = true;
    // With one rank the loop has no turns and rank 0 returns 0 without receiving.
    for (int r = world.count - 1; r >= 1; --r) {
      for (int k = 0; k < 3; ++k)
        right = right && receive_bytes(world, r) == std::to_string(r) + ":" + std::to_string(k);
      right = right && receive_bytes(world, r) == std::string(100000, static_cast<char>('a' + r));
    }
    return right ? 0 : 1;
  });
  EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(GetParam()), 0), statuses);
}

namespace {

struct failing_text {
  std::string path;
  // The ranks from this one up report a failure; those below it report none.
  int first_failing = 0;
};

}  // namespace

TEST_P(RanksOnThreads, RankZeroWritesTheLowestFailingRanksMessageOnce) {
  temp_directory directory;
  // Each turn uses a file of its own, so the text read back is of one run. With 3 ranks and
  // first_failing 1, ranks 1 and 2 both hand in a message and the file must hold "failed at 1"
  // once.
  for (int first_failing = 0; first_failing < GetParam(); ++first_failing) {
    const std::string errors = directory.file("errors" + std::to_string(first_failing));
    int error = 0;
    const int fd = create_output_file(errors.c_str(), &error);
    ASSERT_GE(fd, 0);
    thread_run_options options;
    options.count = GetParam();
    options.errors = fd;
    failing_text context{errors, first_failing};
    std::vector<int> statuses;
    ASSERT_TRUE(run_on_threads(
        options,
        [](const ranks& world, void* context) {
          const auto& failing = *static_cast<failing_text*>(context);
          // An empty text means that the rank did not fail. The answer has to be true on the ranks
          // below first_failing as well, since status 0 is expected from all of them.
          const bool failed = any_failed(
              world, world.rank >= failing.first_failing ? "failed at " + std::to_string(world.rank) + "\n" : "");
          // A second agreement in which no rank fails: it must not remember the first one, and
          // must add nothing to the file.
          const bool none = !any_failed(world, "");
          return failed && none ? 0 : 1;
        },
        &context, &statuses));
    close_file(fd);
    EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(GetParam()), 0), statuses);
    EXPECT_EQ("failed at " + std::to_string(first_failing) + "\n", read_file(errors).value_or(""));
  }
}

namespace {

struct shared_write {
  std::string path;
};

}  // namespace

TEST_P(RanksOnThreads, WriteTheirRangesOfOneFileAndCutIt) {
  temp_directory directory;
  shared_write context{directory.file("shared")};
  write_file(context.path, std::string(1000, 'x'));  // longer than the new content
  const std::vector<int> statuses = run(
      GetParam(),
      [](const ranks& world, void* context) {
        const auto& shared = *static_cast<shared_write*>(context);
        shared_file file;
        std::string why;
        // The ranks agree on the open before they write, so that they leave together if one of
        // them could not open the file.
        if (!on_every_rank(world, open_shared(world, shared.path.c_str(), &file, &why))) return 1;
        const std::string mine(10, static_cast<char>('0' + world.rank));
        std::int64_t written = 0;
        // Rank r writes ten copies of its digit at byte 10 * r, so the ranges touch but do not
        // overlap. One digit for a rank is enough up to 10 ranks.
        bool right = write_shared_at(&file, std::int64_t{world.rank} * 10, mine.data(), mine.size(), &written);
        right = right && written == 10 && sync_shared(&file);
        // This agreement comes before the cut: rank 0 sets the size once the other ranks have
        // finished their writes. With 7 ranks the file goes from 1000 bytes to 70.
        right = on_every_rank(world, right);
        if (world.rank == 0) right = right && set_shared_size(&file, std::int64_t{world.count} * 10);
        // The close stands first in the condition so that it runs even where an earlier step went
        // wrong.
        right = close_shared(&file) && right;
        return on_every_rank(world, right) ? 0 : 1;
      },
      &context);
  EXPECT_EQ(std::vector<int>(static_cast<std::size_t>(GetParam()), 0), statuses);
  std::string expected;
  for (int r = 0; r < GetParam(); ++r) expected += std::string(10, static_cast<char>('0' + r));
  EXPECT_EQ(expected, read_file(context.path).value_or(""));
}

INSTANTIATE_TEST_SUITE_P(Counts, RanksOnThreads, testing::Values(1, 2, 3, 5, 7));

TEST(RanksOnThreads, AFileThatIsNotThereIsNotOpenedNorLeft) {
  temp_directory directory;
  shared_write context{directory.file("missing")};
  const std::vector<int> statuses = run(
      3,
      [](const ranks& world, void* context) {
        const auto& shared = *static_cast<shared_write*>(context);
        shared_file file;
        std::string why;
        // The status is turned round: 0 stands for an open that was refused, as it should be on
        // all three ranks.
        return open_shared(world, shared.path.c_str(), &file, &why) ? 1 : 0;
      },
      &context);
  EXPECT_EQ(std::vector<int>(3, 0), statuses);
  EXPECT_FALSE(read_file(context.path).has_value());
}

TEST(RanksOnThreads, ShareOneHost) {
  thread_run_options options;
  options.count = 3;
  std::vector<int> statuses;
  ASSERT_TRUE(run_on_threads(
      options, [](const ranks& world, void*) { return world.ranks_on_host; }, nullptr, &statuses));
  EXPECT_EQ(std::vector<int>({3, 3, 3}), statuses);
}

namespace {

// Three opens of a file of the rank's own and two allocations, then an
// agreement through the wrapped engine: the status has a bit for each
// call that went through (1, 2, 4 the opens; 8, 16 the allocations) and 32
// for a right sum of the ranks.
int open_allocate_and_agree(const ranks& world, void* context) {
  const auto* directory = static_cast<const temp_directory*>(context);
  const std::string path = directory->file("own." + std::to_string(world.rank));
  int status = 0;
  for (int open = 0; open < 3; ++open) {
    bool created = false;
    int error = 0;
    const int fd = world.own_files->open(path.c_str(), true, &created, &error);
    // A bit is set when both the open and the close went through: the second turn sets 1 << 1 = 2.
    if (fd >= 0 && world.own_files->close(fd)) status |= 1 << open;
  }
  heap_array<char> first;
  heap_array<char> second;
  if (allocate(&first, 10)) status |= 8;
  if (allocate(&second, 10)) status |= 16;
  if (sum_on_ranks(world, world.rank) == world.count * (world.count - 1) / 2) status |= 32;
  return status;
}

}  // namespace

// The calls a plan names fail on its rank alone, the n-th or every one; the
// others and the links between ranks go through, and every call is counted.
TEST(FaultRanksOnThreads, FailTheCallsThePlanNamesAndForwardTheRest) {
  struct plan_case {
    fault_plan plan;
    std::vector<int> statuses;
  };
  // A plan is kind, rank, n-th call; rank -1 names no rank and n-th 0 stands for every call. All
  // six bits give 63. Without the three opens it is 63 - 7 = 56, without the second open 61,
  // without the second allocation 47, without both allocations 39.
  const plan_case cases[] = {
      {{fault_kind::open, -1, 1}, {63, 63, 63}},      {{fault_kind::open, 1, 0}, {63, 56, 63}},
      {{fault_kind::open, 2, 2}, {63, 63, 61}},       {{fault_kind::allocation, 0, 2}, {47, 63, 63}},
      {{fault_kind::allocation, 1, 0}, {63, 39, 63}},
  };
  for (const plan_case& c : cases) {
    temp_directory directory;
    thread_run_options options;
    options.count = 3;
    fault_run faults;
    faults.plan = c.plan;
    faults.body = open_allocate_and_agree;
    faults.context = &directory;
    std::vector<int> statuses;
    ASSERT_TRUE(run_on_threads_with_faults(options, &faults, &statuses));
    EXPECT_EQ(c.statuses, statuses) << static_cast<int>(c.plan.kind) << " " << c.plan.rank << " " << c.plan.nth;
    // The counts are kept by rank and include the calls made to fail, so they are 3 and 2 under
    // each plan.
    for (const fault_counts& counts : faults.counts) {
      EXPECT_EQ(3, counts[static_cast<std::size_t>(fault_kind::open)]);
      EXPECT_EQ(2, counts[static_cast<std::size_t>(fault_kind::allocation)]);
    }
  }
  // The hook is the run's alone.
  EXPECT_EQ(nullptr, allocation_hook);
}
