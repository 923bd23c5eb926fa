// tests/processor_quota_test.cc: the processors that a cgroup's CPU quota leaves, read from fixture texts.
#include "system/processor_quota.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "system/system_io.h"

namespace {

using file_texts = std::map<std::string, std::string>;

// Serves the files of one case from memory: `context` must point to a file_texts, which the cast
// can't check, and `path` must equal a key exactly. An unlisted path and a text longer than
// `capacity` both return false, with `text` and `*size` left as they were, so a caller never gets
// part of a file.
bool read_fixture(void* context, const char* path, char* text, std::size_t capacity, std::size_t* size) {
  const auto& files = *static_cast<const file_texts*>(context);
  const auto found = files.find(path);
  if (found == files.end() || found->second.size() > capacity) return false;
  // copy() adds no terminating NUL, so the reader has to go by `*size`; a text of exactly
  // `capacity` bytes still fits.
  found->second.copy(text, capacity);
  *size = found->second.size();
  return true;
}

// The mount table of a host with the unified hierarchy alone.
const char* const v2_mounts =
    "22 27 0:20 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "25 27 0:23 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n"
    "27 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

// A v1 host, cpu and cpuacct mounted together, with a container's cgroup
// mounted at its root (as container engines without cgroup namespaces do).
const char* const v1_mounts =
    "30 25 0:26 / /sys/fs/cgroup/systemd rw,nosuid - cgroup cgroup rw,xattr,name=systemd\n"
    "31 25 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "32 25 0:28 / /sys/fs/cgroup/cpuset rw,nosuid - cgroup cgroup rw,cpuset\n";
// The fourth field, /docker/abc, is the directory of the hierarchy that is mounted here. A process
// in /docker/abc therefore finds its quota directly in the mount point, not in a docker/abc below
// it.
const char* const v1_container_mounts =
    "31 25 0:27 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro,nosuid - cgroup cgroup rw,cpu,cpuacct\n";

// Rows are filled by position, so the order of the fields matters.
struct quota_case {
  const char* name;
  // In the form of /proc/self/cgroup: a line "id:controllers:path" for each hierarchy, where "0::"
  // marks the unified one.
  std::string own_cgroups;
  std::string mounts;
  // Keyed by full path; a file left out reads as missing, as most ancestors' files do here, and
  // must neither fail the lookup nor count as a limit.
  file_texts files;
  // Quota over period, rounded down but at least 1: 250000/100000 gives 2 and 20000/100000 gives
  // 1, which keeps 0 free.
  int processors;  // 0: no limit
};

}  // namespace

// The limit is the minimum over every level and both hierarchies: job 800000/100000 = 8 under
// user.slice 300000/100000 = 3 gives 3. Each level has its own period, so v1's 100000 over 50000
// gives 2. Malformed text gives no limit, not an error.
TEST(ProcessorQuota, ReadsTheLowestQuotaOfTheCgroupAndItsAncestors) {
  // The mount point in v2_mounts plus the path in own_cgroups; all three must change together, or
  // the lookups miss and rows that expect a limit get 0.
  const std::string job = "/sys/fs/cgroup/user.slice/job";
  const quota_case cases[] = {
      {"v2, no quota", "0::/user.slice/job\n", v2_mounts, {{job + "/cpu.max", "max 100000\n"}}, 0},
      {"v2, one processor", "0::/user.slice/job\n", v2_mounts, {{job + "/cpu.max", "100000 100000\n"}}, 1},
      {"v2, rounded down", "0::/user.slice/job\n", v2_mounts, {{job + "/cpu.max", "150000 100000\n"}}, 1},
      {"v2, two and a half", "0::/user.slice/job\n", v2_mounts, {{job + "/cpu.max", "250000 100000\n"}}, 2},
      {"v2, less than one", "0::/user.slice/job\n", v2_mounts, {{job + "/cpu.max", "20000 100000\n"}}, 1},
      {"v2, a stricter ancestor",
       "0::/user.slice/job\n",
       v2_mounts,
       {{job + "/cpu.max", "800000 100000\n"},
        {"/sys/fs/cgroup/user.slice/cpu.max", "300000 100000\n"},
        {"/sys/fs/cgroup/cpu.max", "max 100000\n"}},
       3},
      {"v2, the root's own file only", "0::/\n", v2_mounts, {{"/sys/fs/cgroup/cpu.max", "400000 100000\n"}}, 4},
      {"v1, cpu and cpuacct mounted together",
       "12:cpuset:/job\n4:cpu,cpuacct:/job\n1:name=systemd:/job\n",
       v1_mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       2},
      {"v1, no quota (-1)",
       "4:cpu,cpuacct:/job\n",
       v1_mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1, a stricter ancestor",
       "4:cpu,cpuacct:/a/b\n",
       v1_mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "50000\n"}},
       2},
      {"v1, a container's cgroup mounted at its root",
       "4:cpu,cpuacct:/docker/abc\n",
       v1_container_mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       1},
      {"v1, a quota on the cpuset hierarchy does not count",
       "12:cpuset:/job\n",
       v1_mounts,
       {{"/sys/fs/cgroup/cpuset/job/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpuset/job/cpu.cfs_period_us", "100000\n"}},
       0},
      {"both hierarchies, the lower wins",
       "4:cpu,cpuacct:/job\n0::/user.slice/job\n",
       std::string(v1_mounts) + v2_mounts,
       {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
        {job + "/cpu.max", "200000 100000\n"}},
       2},
      {"a path with a space, escaped in the mount table",
       "0::/\n",
       "25 27 0:23 / /cg\\040root rw - cgroup2 cgroup2 rw\n",
       {{"/cg root/cpu.max", "200000 100000\n"}},
       2},
      {"no cgroup at all", "", "27 1 8:1 / / rw - ext4 /dev/sda1 rw\n", {}, 0},
      {"no cgroup file system mounted", "0::/user.slice/job\n", "", {{job + "/cpu.max", "100000 100000\n"}}, 0},
      {"garbage quota", "0::/user.slice/job\n", v2_mounts, {{job + "/cpu.max", "lots 100000\n"}}, 0},
      {"garbage period", "0::/user.slice/job\n", v2_mounts, {{job + "/cpu.max", "100000 0\n"}}, 0},
      {"a quota of three words", "0::/user.slice/job\n", v2_mounts, {{job + "/cpu.max", "1 2 3\n"}}, 0},
      {"garbage everywhere", "\n:::\nx\n0:", "- - -\n1 2 3 4 5 6 - cgroup2\n", {}, 0},
  };
  for (const quota_case& c : cases) {
    // A copy, because `c` is const and the reader's context is a plain void*.
    file_texts files = c.files;
    EXPECT_EQ(c.processors, cgroup_processor_limit(c.own_cgroups, c.mounts, read_fixture, &files)) << c.name;
  }
}

// Asks the machine that runs the test, whose quota is unknown, so only bounds can be checked. The
// upper one holds even where a quota allows more processors than the machine has.
TEST(ProcessorQuota, TheProcessHasAtLeastOneProcessorAndNoMoreThanTheMachine) {
  EXPECT_GE(usable_processor_count(), 1);
  EXPECT_LE(usable_processor_count(), machine_processor_count());
}
