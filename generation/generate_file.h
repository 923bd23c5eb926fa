// generation/generate_file.h: the generation run, from settings to a closed file.
#ifndef RECGEN_GENERATION_GENERATE_FILE_H_
#define RECGEN_GENERATION_GENERATE_FILE_H_

#include <cstdint>

#include "command_line/run_settings.h"

// Obtains the record buffer, creates the output file, writes the records
// with their progress marks and closes the file. Returns 0, or 255 once a
// write or the close has failed (the file then holds the lines written
// before). Memory and creation failures end the run with status 1.
int generate_file(const run_settings& settings);

// The same run with the record numbers starting at `first_record` instead of
// 0, and blocks of about `block_bytes`, so that tests can reach numbers of
// ten digits quickly and cross many block boundaries in a small file.
int generate_file_from(const run_settings& settings, std::int64_t first_record, std::int64_t block_bytes);

#endif  // RECGEN_GENERATION_GENERATE_FILE_H_
