// many_readers/first_record_length.cc: the record length that the first line of a stream shows, found by one reader.
#include "many_readers/first_record_length.h"

#include "checking/input_files.h"
#include "checking/line_shape.h"

namespace {

constexpr std::size_t probe_read_bytes = 4096;

}  // namespace

std::size_t first_record_length(const check_settings& settings, int file) {
  input_files input;
  input_error error;
  // The range starts at byte 0 of `file` and has no end (-1). Failing to open it gives 0, like a
  // first line at fault.
  if (!prepare_input_files(settings.files.items, settings.file_count, probe_read_bytes, &input) ||
      !open_range(&input, file, 0, -1, &error) || input.fd < 0) {
    return 0;
  }
  std::size_t length = 0;
  for (;;) {
    if (!read_more(&input, &error)) break;
    first_line first;
    shape_scan scan;
    // False means the bytes so far don't settle it: the loop reads more and scans again with a
    // fresh `first` and `scan`.
    if (find_record_length(unread_bytes(input), unread_size(input), input.file_ended, &first, &scan)) {
      // A faulty line also ends the search, but leaves length at 0, on which share_stream lets one
      // rank check alone.
      if (scan.fault == line_fault::none) length = first.record_length;
      break;
    }
  }
  close_input_files(&input);
  return length;
}
