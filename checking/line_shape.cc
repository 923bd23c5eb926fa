// checking/line_shape.cc: lines of exactly one record length of record characters, each ending in CR LF.
#include "checking/line_shape.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Count of the bytes in data[0, size) that are no record character (each
// line's CR and LF among them). Byte-wide counters, each taking at most
// 255 bytes before they are added up: a loop the compiler turns into
// vector code. One 64-bit sum, widened at every step, took 45 % of the
// time of a check of the bench file. 32 lanes: 10.2 GB/s against 8.5 with
// 16 on x86-64 without AVX2 (64 KiB spans in the cache, one core).
inline std::size_t count_other_bytes_portably(const char* data, std::size_t size) {
  constexpr std::size_t lanes = 32;
  constexpr std::size_t chunk = lanes * 255;
  std::size_t count = 0;
  while (size >= lanes) {
    const std::size_t span = (size < chunk ? size : chunk) / lanes * lanes;
    std::uint8_t counters[lanes] = {};
    for (std::size_t i = 0; i < span; i += lanes) {
      for (std::size_t j = 0; j < lanes; ++j) {
        counters[j] = static_cast<std::uint8_t>(counters[j] + 1 - record_character_count(data[i + j]));
      }
    }
    for (std::size_t j = 0; j < lanes; ++j) count += counters[j];
    data += span;
    size -= span;
  }
  for (std::size_t i = 0; i < size; ++i) count += 1 - record_character_count(data[i]);
  return count;
}

// On AVX2, by the class of each nibble, looked up (vpshufb): a byte is a
// record character when the classes of its high and low nibbles meet.
// 42 GB/s against 19.8 for the loop above compiled for AVX2 and 10.2
// without, and 22 for the count of LF bytes that this count replaced.
// Chosen at run time where the processor has AVX2.
#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t count_other_bytes_avx2(const char* data, std::size_t size) {
  // Bit 0: high nibble 2 ("-" at low nibble D); bit 1: 3 ("0" to "9" at 0
  // to 9); bit 2: 4 ("A" to "O" at 1 to F); bit 3: 5 ("P" to "Z" at 0 to A).
  const __m256i by_high = _mm256_setr_epi8(0, 0, 1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 0, 1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i by_low = _mm256_setr_epi8(10, 14, 14, 14, 14, 14, 14, 14, 14, 14, 12, 4, 4, 5, 4, 4,  //
                                          10, 14, 14, 14, 14, 14, 14, 14, 14, 14, 12, 4, 4, 5, 4, 4);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t count = 0;
  while (size >= 32) {
    std::size_t blocks = size / 32 < 255 ? size / 32 : 255;  // byte-wide counters
    size -= blocks * 32;
    __m256i counters = zero;
    for (; blocks > 0; --blocks, data += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
      const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low_nibble);
      const __m256i low = _mm256_and_si256(bytes, low_nibble);
      const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(by_high, high), _mm256_shuffle_epi8(by_low, low));
      counters = _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(classes, zero));
    }
    const __m256i sums = _mm256_sad_epu8(counters, zero);
    count += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                      _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  return count + count_other_bytes_portably(data, size);
}

std::size_t count_other_bytes(const char* data, std::size_t size) {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2 ? count_other_bytes_avx2(data, size) : count_other_bytes_portably(data, size);
}
#else
std::size_t count_other_bytes(const char* data, std::size_t size) { return count_other_bytes_portably(data, size); }
#endif

// The offset of the first byte of record[0, record_length) that is no
// record character, or record_length.
std::size_t first_other_byte(const char* record, std::size_t record_length) {
  std::size_t at = 0;
  while (at < record_length && is_record_character(record[at])) ++at;
  return at;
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
  // Every line ends right, so each has its CR and LF; any other byte is
  // one in a record: an LF, which makes another line end, or a character
  // that no record holds.
  if (count_other_bytes(data, good * line_length) != 2 * good) {
    std::size_t first = 0;
    std::size_t at = first_other_byte(data, record_length);
    while (at == record_length) at = first_other_byte(data + ++first * line_length, record_length);
    const char* line = data + first * line_length;
    if (std::memchr(line, '\n', record_length) != nullptr) {
      good = first;
    } else {
      scan.whole_lines = first;
      scan.fault = line_fault::bad_character;
      scan.fault_offset = first * line_length + at;
      return scan;
    }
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

bool find_record_length(const char* data, std::size_t size, bool at_end, first_line* first, shape_scan* scan) {
  *scan = shape_scan{};
  *first = first_line{};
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
  first->record_length = at - 1;
  // Lines 2 and 3, where they end right.
  std::size_t lengths[2] = {};
  std::size_t start = at + 1;
  for (std::size_t& length : lengths) {
    const std::size_t left = size - start;
    const void* end = std::memchr(data + start, '\n', left < longest_line ? left : longest_line);
    if (end == nullptr) {
      if (left < longest_line && !at_end) return false;
      return true;
    }
    const std::size_t line_end = static_cast<std::size_t>(static_cast<const char*>(end) - data);
    if (line_end == start || data[line_end - 1] != '\r') return true;
    length = line_end - 1 - start;
    start = line_end + 1;
  }
  if (lengths[0] != lengths[1] || lengths[0] == first->record_length) return true;
  first->blamed = true;
  first->own_length = first->record_length;
  first->record_length = lengths[0];
  scan->fault = first->own_length < lengths[0] ? line_fault::short_line : line_fault::long_line;
  scan->fault_offset = 0;
  scan->line_end = first->own_length;
  return true;
}

std::size_t take_bad_bytes(bad_stretch* stretch, const char* data, std::size_t size, bool* ended) {
  *ended = false;
  std::size_t at = 0;
  while (at < size) {
    if (stretch->in_nuls) {
      while (at < size && data[at] == '\0') ++at;
      stretch->last_nul = stretch->length + at - 1;
      if (at < size) {
        *ended = true;
        break;
      }
      continue;
    }
    const char* line_end = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
    const std::size_t end = line_end == nullptr ? size : static_cast<std::size_t>(line_end - data) + 1;
    const char* nul = static_cast<const char*>(std::memchr(data + at, '\0', end - at));
    if (nul == nullptr) {
      at = end;
      *ended = line_end != nullptr;
      if (*ended) break;
      continue;
    }
    at = static_cast<std::size_t>(nul - data);
    stretch->in_nuls = true;
    if (!stretch->has_nuls) stretch->first_nul = stretch->length + at;
    stretch->has_nuls = true;
  }
  stretch->length += at;
  return at;
}

std::int64_t count_line_ends(const char* data, std::size_t size) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += data[i] == '\n' ? 1 : 0;
  return count;
}
