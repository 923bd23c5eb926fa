// command_line/field_spec.h: reading one field specification.
#ifndef RECGEN_COMMAND_LINE_FIELD_SPEC_H_
#define RECGEN_COMMAND_LINE_FIELD_SPEC_H_

#include "command_line/field_list.h"
#include "command_line/run_failure.h"

// Reads "start:width" or "start-end" (1-based columns) into *field and
// checks it against a record of `record_length`. False, with *failure set
// (status 2), for a malformed or out-of-range specification.
bool read_field_spec(const char* argument, int record_length, field_spec* field, run_failure* failure);

// Reads one specification into an entry of its own and appends it to
// `list`. False, with *failure set, for a bad specification (status 2) or
// when no memory can be had for the entry or its node (status 1).
bool parse_field_spec(const char* argument, field_list* list, int record_length, run_failure* failure);

#endif  // RECGEN_COMMAND_LINE_FIELD_SPEC_H_
