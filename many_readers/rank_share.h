// many_readers/rank_share.h: what every phase of the check by ranks shares: the run as one rank sees it, its share of
// the stream and what it found there, and the messages that name the program.
#ifndef RECGEN_MANY_READERS_RANK_SHARE_H_
#define RECGEN_MANY_READERS_RANK_SHARE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/stream_range.h"
#include "command_line/run_failure.h"
#include "ranks/ranks.h"

// How a check by ranks is run and names itself.
struct rank_check_options {
  bool parts = false;                    // rank r reads part r of the one FILE (see part_file_name)
  const char* program = "reccheck-mpi";  // the name in its own messages
};

// reccheck's message for no memory, on every engine, and what the list of
// the parts to write again says of a part whose check ran out of it.
inline constexpr const char* memory_message = check_memory_message;
inline constexpr const char* memory_words = "reccheck: Insufficient memory!";

// The run as one rank sees it.
struct rank_run {
  const ranks* world = nullptr;
  const rank_check_options* options = nullptr;
};

// This rank's share of the stream, and what it found there.
struct rank_share {
  stream_range range;
  bool checks = true;  // false: a rank with nothing to read
  std::size_t record_length = 0;
  check_result result;         // at rank 0, once merged, the whole stream's
  std::int64_t own_first = 0;  // the records this rank found: [own_first, own_end)
  std::int64_t own_end = 0;
  // The first problem of this rank's own range, before any merge: a few
  // words, and its record in the stream (-1: none known).
  std::string own_problem;
  std::int64_t own_problem_at = -1;
  // Some rank found a bad line: ranges that begin within one do not start
  // at a line, so the stream is checked again as one range.
  bool any_bad_line = false;
  // With --parts: this rank's part could not be read (or read to its end),
  // and why, as reccheck-mpi says it; the other parts are checked all the
  // same.
  bool unreadable = false;
  std::string unreadable_message;
};

// With --parts and -e, every part is checked against its own records,
// those that recgen-mpi --part R/N writes; else the parts are one stream.
inline bool parts_as_parts(const rank_run& run, const check_settings& settings) {
  return run.options->parts && settings.exact_order && settings.has_command_line;
}

// "program: text\n", in the name of the program that runs.
std::string own_message(const rank_run& run, const std::string& text);

// A message about `file` as this rank's host sees it; where the ranks are
// one process, one host sees it, which the message does not name.
std::string on_host(const rank_run& run, const char* file, const std::string& what);

// What the list of the parts to write again says of `file` after
// `failure`: for a failure about the file, what its message says after the
// file's name; else the whole message. Without the line end.
std::string failure_words(const run_failure& failure, const char* file);

#endif  // RECGEN_MANY_READERS_RANK_SHARE_H_
