// many_readers/first_record_length.h: the record length that the first line of a stream shows, found by one reader.
#ifndef RECGEN_MANY_READERS_FIRST_RECORD_LENGTH_H_
#define RECGEN_MANY_READERS_FIRST_RECORD_LENGTH_H_

#include <cstddef>

#include "checking/check_settings.h"

// The record length that reccheck takes from the first line of file
// `file` of settings' files, which is not empty, as reccheck finds it
// (lines 2 and 3 may overrule it), reading no more than those lines and a
// page. 0 when the file cannot be read or its first line is at fault: then
// one reader checks the stream from there, as reccheck does, and says so.
std::size_t first_record_length(const check_settings& settings, int file);

#endif  // RECGEN_MANY_READERS_FIRST_RECORD_LENGTH_H_
