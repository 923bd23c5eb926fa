// many_readers/result_packing.h: what one reader found, on the wire for another reader of the same run.
#ifndef RECGEN_MANY_READERS_RESULT_PACKING_H_
#define RECGEN_MANY_READERS_RESULT_PACKING_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/line_checksum.h"
#include "checking/record_naming.h"
#include "command_line/run_failure.h"
#include "ranks/wire.h"

// Files are named by their index in the settings' files (-1: none), so
// that the bytes mean the same in every process of a run: the readers of
// one run share their command line and the machine's byte order.

// The figures, places, lines and first problem of `result`, without its
// tallies (packed apart, and only when they are needed).
void put_result(wire_writer* bytes, const check_settings& settings, const check_result& result);

// Reads back what put_result wrote into *result. False for bytes that it
// did not write, or when no memory can be had.
bool take_result(wire_reader* reader, const check_settings& settings, check_result* result);

// A result alone as bytes (put_result), and read back (take_result, and
// nothing left over).
std::string pack_result(const check_settings& settings, const check_result& result);
bool unpack_result(const check_settings& settings, const std::string& bytes, check_result* result);

// The lines named in `names` that this reader found in its range, found[k]
// for names->foreign[k]: each one's index, place and text.
std::string pack_found_names(const check_settings& settings, const record_names& names, const bool* found);

// Puts the places and texts of `bytes` into *names. False for bytes that
// pack_found_names did not write.
bool unpack_found_names(const check_settings& settings, const std::string& bytes, record_names* names);

// The failure's message with its argument and detail in place, as
// write_failure writes it.
std::string failure_text(const run_failure& failure);

#endif  // RECGEN_MANY_READERS_RESULT_PACKING_H_
