// many_readers/parts_to_write.h: with --parts, the list of the parts to write again.
#ifndef RECGEN_MANY_READERS_PARTS_TO_WRITE_H_
#define RECGEN_MANY_READERS_PARTS_TO_WRITE_H_

#include <vector>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/record_naming.h"
#include "many_readers/rank_share.h"

// What rank 0 tells of the parts once they are listed.
struct parts_listed {
  int checked = 0;            // the parts that could be read
  std::vector<int> to_write;  // the parts to write again, in their order
};

// With --parts, after the report (nothing with -q): the messages of the parts that could not
// be read, then every part that holds a problem, with the host that read
// it and its first problem, a line each, so that exactly those can be
// written again. Each rank gives its own part's (`share`); at rank 0
// `result` and `names`, where given, add what only all the parts together
// show: a foreign line or the later copy of a doubled one, in the part
// that holds it; a record missing, with -s in the part or parts at its
// sorted place, else in none (and a line says so). At rank 0, *listed.
void name_parts_to_write_again(const rank_run& run, const check_settings& settings, const rank_share& share,
                               const check_result* result, const record_names* names, parts_listed* listed);

#endif  // RECGEN_MANY_READERS_PARTS_TO_WRITE_H_
