// many_readers/range_checks.h: every rank checks its range of the stream, and rank 0 merges the results in the stream's
// order.
#ifndef RECGEN_MANY_READERS_RANGE_CHECKS_H_
#define RECGEN_MANY_READERS_RANGE_CHECKS_H_

#include <string>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "many_readers/rank_share.h"
#include "ranges/part_ranges.h"

// What is wrong in a part, in a few words, for the list of the parts to
// write again. With `part`, the command line's records that the part
// holds (and the problem's records counted from its first), the problem
// is told in them too: the command line's record, or the part's records.
std::string problem_words(const check_problem& problem, const record_range* part = nullptr);

// The same for a bad line.
std::string bad_line_words(const bad_line_note& note, const record_range* part = nullptr);

// Every rank checks its range; rank 0 merges the results in the stream's
// order, up to the first range that ends in a bad line or fails. With
// --parts a part that can't be read is left out (share->unreadable), and
// with -e every part's result counts, whatever the others hold. Returns
// the failure's message at rank 0, else "".
std::string check_shares(const rank_run& run, check_settings* settings, rank_share* share);

#endif  // RECGEN_MANY_READERS_RANGE_CHECKS_H_
