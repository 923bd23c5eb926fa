// checking/line_shape.cc: lines of exactly one record length, each ending in CR LF.
#include "checking/line_shape.h"

#include <cstdint>
#include <cstring>

namespace {

bool is_line_feed(char c) { return c == '\n'; }

// Count of LF bytes in data[0, size). Sixteen byte-wide counters, each
// taking at most 255 bytes before they are added up: a loop the compiler
// turns into vector code. One 64-bit sum, widened at every step, took 45 %
// of the time of a check of the bench file; CR bytes counted as well,
// another 6 %.
std::size_t count_line_feeds(const char* data, std::size_t size) {
  constexpr std::size_t lanes = 16;
  constexpr std::size_t chunk = lanes * 255;
  std::size_t count = 0;
  while (size >= lanes) {
    const std::size_t span = (size < chunk ? size : chunk) / lanes * lanes;
    std::uint8_t counters[lanes] = {};
    for (std::size_t i = 0; i < span; i += lanes) {
      for (std::size_t j = 0; j < lanes; ++j) {
        counters[j] = static_cast<std::uint8_t>(counters[j] + (is_line_feed(data[i + j]) ? 1 : 0));
      }
    }
    for (std::size_t j = 0; j < lanes; ++j) count += counters[j];
    data += span;
    size -= span;
  }
  for (std::size_t i = 0; i < size; ++i) count += is_line_feed(data[i]) ? 1 : 0;
  return count;
}

bool ends_right(const char* line, std::size_t record_length) {
  return line[record_length] == '\r' && line[record_length + 1] == '\n';
}

// The fault of a bad line at `line`, with `available` bytes of it at hand.
// False when the bytes at hand do not yet show it.
bool describe_fault(const char* line, std::size_t available, std::size_t record_length, bool at_end, shape_scan* scan) {
  const std::size_t limit = available < record_length + 1 ? available : record_length + 1;
  const void* found = std::memchr(line, '\n', limit);
  if (found != nullptr) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - line);
    if (at > 0 && line[at - 1] == '\r') {
      scan->fault = line_fault::short_line;
      scan->fault_offset = at - 1;
      scan->line_end = at - 1;
    } else {
      scan->fault = line_fault::lf_alone;
      scan->fault_offset = at;
    }
    return true;
  }
  if (available >= record_length + 2) {
    scan->fault = line_fault::long_line;
    scan->fault_offset = record_length;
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
  // Every line ends right; an LF inside a record would make more.
  if (count_line_feeds(data, good * line_length) != good) {
    std::size_t first = 0;
    while (count_line_feeds(data + first * line_length, record_length) == 0) ++first;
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
