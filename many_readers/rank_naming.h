// many_readers/rank_naming.h: the records named as reccheck names them, by ranks.
#ifndef RECGEN_MANY_READERS_RANK_NAMING_H_
#define RECGEN_MANY_READERS_RANK_NAMING_H_

#include "checking/check_settings.h"
#include "checking/record_naming.h"
#include "many_readers/rank_share.h"

// The records named, as reccheck names them: the buckets that differ are
// chosen at rank 0, every rank collects its texts in them and rank 0 tells
// them apart; each rank then finds the lines beyond a text's count that
// lie in its range, and fetches the texts of the lines named there. False
// after a failure written.
bool name_with_ranks(const ranks& world, check_settings* settings, rank_share* share, record_names* names);

#endif  // RECGEN_MANY_READERS_RANK_NAMING_H_
