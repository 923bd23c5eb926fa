// many_readers/rank_checker.h: the ranks of a run, each checking its own range of the stream, on any engine of ranks.
#ifndef RECGEN_MANY_READERS_RANK_CHECKER_H_
#define RECGEN_MANY_READERS_RANK_CHECKER_H_

#include "checking/check_settings.h"
#include "many_readers/rank_share.h"
#include "ranks/ranks.h"

// Checks the files of `settings` as reccheck does, every rank its own
// range of the lines (see shared_stream_range), or with `parts` its own
// part of the one FILE given (see part_stream_range); rank 0 alone writes
// the report, which is reccheck's for the same input, on its output and
// errors. Every failure, on any rank, is agreed by every rank and written
// once by rank 0; no rank ends before that. Returns the status that every
// rank ends with, reccheck's for the same input. Requires: settings as
// read_check_command_line leaves them, for a check.
int check_on_ranks(const ranks& world, check_settings* settings, const rank_check_options& options);

#endif  // RECGEN_MANY_READERS_RANK_CHECKER_H_
