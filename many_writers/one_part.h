// many_writers/one_part.h: one part of a run split among N writers, written by this process alone.
#ifndef RECGEN_MANY_WRITERS_ONE_PART_H_
#define RECGEN_MANY_WRITERS_ONE_PART_H_

#include "command_line/run_failure.h"
#include "command_line/run_settings.h"

// Writes part `part` of `parts` of the run `settings` ask for, to the part
// file that rank `part` of a `parts`-rank run with "--parts" writes, with
// the same bytes and the marks of its own records. Returns as
// generate_file does: 0, 1 with the message in *failure, or 255.
int write_one_part(const run_settings& settings, int part, int parts, run_failure* failure);

#endif  // RECGEN_MANY_WRITERS_ONE_PART_H_
