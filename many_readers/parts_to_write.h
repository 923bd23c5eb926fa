// many_readers/parts_to_write.h: with --parts, the list of the parts to write again.
#ifndef RECGEN_MANY_READERS_PARTS_TO_WRITE_H_
#define RECGEN_MANY_READERS_PARTS_TO_WRITE_H_

#include <cstdint>
#include <string>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/record_naming.h"
#include "many_readers/rank_share.h"

// With --parts, every part that holds a problem, after the other messages
// (none with -q): its name, the host that read it and its first problem, a
// line each, so that exactly those can be written again. `own` is this rank's part's
// first problem (at stream record `own_at`), or ""; at rank 0 `result`
// and `names`, where given, add those that only the whole stream shows.
void name_parts_to_write_again(const rank_run& run, const check_settings& settings, const std::string& own,
                               std::int64_t own_at, const check_result* result, const record_names* names);

#endif  // RECGEN_MANY_READERS_PARTS_TO_WRITE_H_
