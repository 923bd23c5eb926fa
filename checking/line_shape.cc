// checking/line_shape.cc: lines of exactly one record length, each ending in CR LF.
#include "checking/line_shape.h"

#include <cstring>

namespace {

bool is_line_end_byte(char c) { return c == '\r' || c == '\n'; }

// Count of CR and LF bytes in data[0, size): a loop the compiler turns
// into vector code, so that records are checked for stray line ends at
// little cost.
std::size_t count_line_end_bytes(const char* data, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += static_cast<std::size_t>(is_line_end_byte(data[i]));
  return count;
}

bool ends_right(const char* line, std::size_t record_length) {
  return line[record_length] == '\r' && line[record_length + 1] == '\n';
}

// The fault of the line at `line`, with `available` bytes of it at hand.
// False when the bytes at hand do not yet show it.
bool describe_fault(const char* line, std::size_t available, std::size_t record_length, bool at_end, shape_scan* scan) {
  const std::size_t limit = available < record_length ? available : record_length;
  std::size_t at = 0;
  while (at < limit && !is_line_end_byte(line[at])) ++at;
  if (at == limit && available > record_length) {
    // The record itself is whole: the fault lies in the line end.
    if (line[record_length] == '\n') {
      scan->fault = line_fault::lf_alone;
    } else if (line[record_length] != '\r') {
      scan->fault = line_fault::long_line;
    } else if (available > record_length + 1) {
      scan->fault = line_fault::cr_alone;
    } else if (at_end) {
      scan->fault = line_fault::unfinished;
    } else {
      return false;
    }
    scan->fault_offset = record_length;
    return true;
  }
  if (at < limit) {
    scan->fault_offset = at;
    if (line[at] == '\n') {
      scan->fault = line_fault::lf_alone;
    } else if (at + 1 < available) {
      scan->fault = line[at + 1] == '\n' ? line_fault::short_line : line_fault::cr_alone;
      scan->line_end = at;
    } else if (at_end) {
      scan->fault = line_fault::unfinished;
    } else {
      return false;
    }
    return true;
  }
  if (!at_end) return false;
  scan->fault = line_fault::unfinished;
  scan->fault_offset = available;
  return true;
}

}  // namespace

shape_scan scan_lines(const char* data, std::size_t size, std::size_t record_length, bool at_end) {
  shape_scan scan;
  const std::size_t line_length = record_length + 2;
  const std::size_t lines = size / line_length;
  std::size_t good = 0;
  while (good < lines && ends_right(data + good * line_length, record_length)) ++good;
  // Every line ends right; a CR or LF inside a record would make more.
  if (count_line_end_bytes(data, good * line_length) != 2 * good) {
    std::size_t first = 0;
    while (count_line_end_bytes(data + first * line_length, record_length) == 0) ++first;
    good = first;
  }
  scan.whole_lines = good;
  const std::size_t rest = size - good * line_length;
  if (rest == 0) return scan;
  shape_scan fault;
  if (describe_fault(data + good * line_length, rest, record_length, at_end, &fault)) {
    scan.fault = fault.fault;
    scan.fault_offset = good * line_length + fault.fault_offset;
    scan.line_end = fault.line_end;
  }
  return scan;
}

bool find_record_length(const char* data, std::size_t size, bool at_end, std::size_t* record_length, shape_scan* scan) {
  *scan = shape_scan{};
  const std::size_t longest_line = max_check_record_length + 2;
  const std::size_t searched = size < longest_line ? size : longest_line;
  const void* found = std::memchr(data, '\n', searched);
  if (found == nullptr) {
    if (size >= longest_line) {
      scan->fault = line_fault::too_long_first;
      scan->fault_offset = max_check_record_length;
      return true;
    }
    if (!at_end) return false;
    if (size == 0) return true;  // no line at all
    scan->fault = line_fault::unfinished;
    scan->fault_offset = size;
    return true;
  }
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
  if (at == 0 || data[at - 1] != '\r') {
    scan->fault = line_fault::lf_alone;
    scan->fault_offset = at;
    return true;
  }
  *record_length = at - 1;
  return true;
}
