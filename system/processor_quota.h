// system/processor_quota.h: the processors that a cgroup's CPU quota leaves a
// process, read from the texts of the files that tell it.
#ifndef RECGEN_SYSTEM_PROCESSOR_QUOTA_H_
#define RECGEN_SYSTEM_PROCESSOR_QUOTA_H_

#include <cstddef>
#include <string_view>

// Reads the file at `path` whole into text[0, capacity), its size in *size;
// false where it cannot, or where it holds more.
using system_file_reader = bool (*)(void* context, const char* path, char* text, std::size_t capacity,
                                    std::size_t* size);

// The processors that the CPU quota of the process's cgroups leaves it, from
// `own_cgroups` (the text of /proc/self/cgroup), `mounts` (of
// /proc/self/mountinfo) and the cgroup files that `read` gives: the quota
// over the period (v2 cpu.max; v1 cpu.cfs_quota_us and cpu.cfs_period_us,
// on any mount of the hierarchy that holds the cpu controller), rounded
// down and at least 1, the lowest of the process's cgroup and each of its
// ancestors that the mount shows. 0 where no quota limits the process, or
// where the texts cannot be read as such files are: a text that makes no
// sense limits nothing. It allocates nothing.
int cgroup_processor_limit(std::string_view own_cgroups, std::string_view mounts, system_file_reader read,
                           void* context);

#endif  // RECGEN_SYSTEM_PROCESSOR_QUOTA_H_
