// generation/generate_file.h: the generation run, from settings to a closed file.
#ifndef RECGEN_GENERATION_GENERATE_FILE_H_
#define RECGEN_GENERATION_GENERATE_FILE_H_

#include "command_line/run_failure.h"
#include "command_line/run_settings.h"
#include "generation/generation_run.h"

// Prepares the run, creates the output file, writes the records with their
// progress marks on standard output and closes the file. Returns 0, or 255
// once a write or the close has failed (the file then holds the lines
// written before). A memory or creation failure returns 1 with the message
// in *failure, and the disk as it was.
int generate_file(const run_settings& settings, run_failure* failure, const run_shape& shape = writing_shape());

// The part of generate_file after the creation: writes the prepared run's
// records to fd with their marks and closes fd. Returns 0, or 255 once a
// write or the close has failed (fd then holds the lines written before).
// A run prepared with a second block is written in lanes
// (write_run_blocks): each of two threads writes the blocks it laid out.
int write_prepared_run(generation_run* run, int fd);

#endif  // RECGEN_GENERATION_GENERATE_FILE_H_
