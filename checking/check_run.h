// checking/check_run.h: one check of the input against everything the command line asks.
#ifndef RECGEN_CHECKING_CHECK_RUN_H_
#define RECGEN_CHECKING_CHECK_RUN_H_

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "command_line/run_failure.h"

// Reads the files as one stream and checks it: the shape of every line
// (after the first bad one nothing more is read, and the figures cover the
// lines before it), with -s the order, with recgen's arguments the records.
// Returns 0 when every check passed, 2 when one failed (the first problem
// in result->problem), or 1 when the input cannot be read, a key reaches
// past the record or memory runs out (the message in *failure).
int check_input(check_settings* settings, check_result* result, run_failure* failure);

#endif  // RECGEN_CHECKING_CHECK_RUN_H_
