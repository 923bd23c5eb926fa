// many_readers/stream_files.h: the files of the stream by ranks: what each is, that every rank sees the same ones (or
// its own part), and how the stream is split into the ranks' ranges.
#ifndef RECGEN_MANY_READERS_STREAM_FILES_H_
#define RECGEN_MANY_READERS_STREAM_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "checking/check_settings.h"
#include "many_readers/rank_share.h"
#include "system/system_io.h"

// One stream read by all ranks: rank 0 finds the files' identities, up to
// the first file that cannot be read (whose message, in *cut, comes where
// reccheck would give it: unless a bad line comes first). Returns the
// files that can be read, the same on every rank, with their identities
// in *files.
int find_stream_files(const rank_run& run, const check_settings& settings, std::vector<file_identity>* files,
                      std::string* cut);

// Every rank but 0 finds the files its range reads to be those rank 0
// found. False after a failure written.
bool same_files_everywhere(const rank_run& run, const check_settings& settings, const std::vector<file_identity>& files,
                           int usable, const rank_share& share);

// Parts: rank r finds its own part, and that no part of more ranks is
// there. Every part's size in *sizes, -1 for one that cannot be read; for
// this rank's, why in share->own_problem and share->unreadable_message.
// False after a failure written: parts of more ranks.
bool find_part_sizes(const rank_run& run, const check_settings& settings, const char* path,
                     std::vector<std::int64_t>* sizes, rank_share* share);

// Decides every rank's range: by the record length given, or else the one
// the first line shows, found by the rank that reads it. Where the first
// line shows none, that rank checks alone, from there, and stops at it.
// With --parts, a part that cannot be read (size -1) is left out.
void share_stream(const rank_run& run, const check_settings& settings, const std::vector<std::int64_t>& sizes,
                  int usable, rank_share* share);

// Why `seen`, the file a rank finds at `path`, is not `first`, the one that
// rank 0 finds there, or "" when it is: their kind, inode, size and time of
// change to the nanosecond are compared, not the device, which the clients
// of a shared file system may number differently.
std::string not_the_same_file(const char* program, const char* path, const std::string& host, const file_identity& seen,
                              const file_identity& first);

#endif  // RECGEN_MANY_READERS_STREAM_FILES_H_
