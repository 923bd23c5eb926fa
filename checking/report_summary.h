// checking/report_summary.h: the report's lines that let reports combine: part, key, first and last keys.
#ifndef RECGEN_CHECKING_REPORT_SUMMARY_H_
#define RECGEN_CHECKING_REPORT_SUMMARY_H_

#include <cstddef>

#include "checking/check_report.h"
#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "generation/heap_array.h"

// Writes to `out`, after the figures: with --part, "part: R/N, records A
// to B of C" (see format_part_line); with -s, "order: sorted", "key:" (the
// key's columns as start:width, separated by spaces; "record" for the
// whole record) and, where there are records, "first key:" and "last key:"
// (see write_key_text). False when a write failed.
bool write_summary_lines(report_stream* out, const check_settings& settings, const check_result& result);

// A key's text in a report: the bytes of each key column, columns
// separated by a space; a byte that no record holds (anything but "-",
// 0 to 9 and A to Z) as \xHH, two capital hex digits, so that the text
// holds every byte of a damaged record and reads back the same.
// `key_count` 0 is the whole record as the key.
void write_key_text(report_stream* out, const field_spec* keys, int key_count, const char* record,
                    std::size_t record_length);

// Reads a key's text back into *key: the bytes of its columns one after the
// other. False for text that write_key_text does not write.
bool read_key_text(const char* text, heap_array<char>* key, std::size_t* size);

#endif  // RECGEN_CHECKING_REPORT_SUMMARY_H_
