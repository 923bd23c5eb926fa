// many_readers/range_checks.h: every rank checks its range of the stream, and rank 0 merges the results in the stream's
// order.
#ifndef RECGEN_MANY_READERS_RANGE_CHECKS_H_
#define RECGEN_MANY_READERS_RANGE_CHECKS_H_

#include <string>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "many_readers/rank_share.h"

// What is wrong in a part, in a few words, for the list of the parts to
// write again.
std::string problem_words(const check_problem& problem);

// The same for a bad line.
std::string bad_line_words(const bad_line_note& note);

// Every rank checks its range; rank 0 merges the results in the stream's
// order, up to the first range that ends in a bad line or fails. Returns
// the failure's message at rank 0, else "".
std::string check_shares(const ranks& world, check_settings* settings, rank_share* share);

#endif  // RECGEN_MANY_READERS_RANGE_CHECKS_H_
