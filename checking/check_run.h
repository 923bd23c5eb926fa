// checking/check_run.h: one check of the input, or of one range of it, against everything the command line asks.
#ifndef RECGEN_CHECKING_CHECK_RUN_H_
#define RECGEN_CHECKING_CHECK_RUN_H_

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/record_naming.h"
#include "checking/stream_range.h"
#include "command_line/run_failure.h"

// Checks `range` into *result: the shape of every line (after the first
// bad one nothing more is read, and the figures cover the lines before
// it), with -s the order, with recgen's arguments the command line's
// records that the range stands for. Returns 0, or 1 when the input cannot
// be read, a key reaches past the record or memory runs out, with the
// message in *failure. Requires: settings as read_check_command_line
// leaves them.
int check_range(check_settings* settings, const stream_range& range, check_result* result, run_failure* failure);

// The whole stream as one range, then, where the records differ from the
// command line's, the records named in *names. Returns 0 when every check
// passed, 2 when one failed, or 1 as check_range does.
int check_input(check_settings* settings, check_result* result, record_names* names, run_failure* failure);

#endif  // RECGEN_CHECKING_CHECK_RUN_H_
