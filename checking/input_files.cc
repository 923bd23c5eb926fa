// checking/input_files.cc: the files to check, read one after the other in large reads.
#include "checking/input_files.h"

#include <cstdint>
#include <cstring>

#include "system/system_io.h"

namespace {

constexpr std::size_t read_alignment = 4096;

constexpr input_file_calls system_input_calls = {open_input_file, read_some};
const input_file_calls* chosen_input_calls = &system_input_calls;

// Puts a CR before every LF of data[0, size), which has room for as many
// bytes again after it; returns the new size.
std::size_t add_carriage_returns(char* data, std::size_t size) {
  std::size_t line_ends = 0;
  for (std::size_t i = 0; i < size; ++i) line_ends += data[i] == '\n' ? 1 : 0;
  std::size_t from = size;
  std::size_t to = size + line_ends;
  while (from < to) {
    const char c = data[--from];
    data[--to] = c;
    if (c == '\n') data[--to] = '\r';
  }
  return size + line_ends;
}

void close_current(input_files* input) {
  if (input->fd >= 0 && !is_standard_input(input->paths[input->current])) close_file(input->fd);
  input->fd = -1;
}

}  // namespace

bool is_standard_input(const char* path) { return path[0] == '-' && path[1] == '\0'; }

void set_input_file_calls(const input_file_calls* calls) {
  chosen_input_calls = calls != nullptr ? calls : &system_input_calls;
}

const char* input_name(const char* path) { return is_standard_input(path) ? "standard input" : path; }

bool prepare_input_files(const char* const* paths, int path_count, std::size_t read_bytes, input_files* input,
                         bool lf_lines) {
  input->paths = paths;
  input->path_count = path_count;
  input->read_bytes = read_bytes;
  input->current = -1;
  input->fd = -1;
  input->bytes_left = -1;
  input->all_rereadable = true;
  input->calls = chosen_input_calls;
  input->lf_lines = lf_lines;
  // With a CR before every LF, a read takes up to twice its room.
  const std::size_t room = input_read_bytes + record_length_window;
  return allocate(&input->buffer, read_alignment + (lf_lines ? 2 * room : room));
}

bool open_next_file(input_files* input, input_error* error) {
  close_current(input);
  input->begin = input->end = 0;
  input->file_ended = false;
  if (input->current + 1 >= input->path_count || input->bytes_left == 0) return false;
  const char* path = input->paths[++input->current];
  int code = 0;
  input->fd = is_standard_input(path) ? open_standard_input() : input->calls->open(path, &code);
  if (input->fd < 0) {
    *error = {path, code};
    return false;
  }
  if (is_standard_input(path) || !is_regular_file(input->fd)) input->all_rereadable = false;
  return true;
}

bool open_range(input_files* input, int first_file, std::int64_t first_byte, std::int64_t size, input_error* error) {
  close_current(input);
  input->current = first_file - 1;
  input->bytes_left = -1;
  if (!open_next_file(input, error)) return error->error == 0;
  // A regular file is entered where the range starts; anything else is
  // read up to there.
  if (first_byte > 0 && regular_file_size(input->fd) >= 0 && seek_input(input->fd, first_byte)) first_byte = 0;
  while (first_byte > 0) {
    if (!read_more(input, error)) return false;
    const std::size_t at_hand = unread_size(*input);
    if (at_hand == 0) break;
    const std::size_t skipped =
        static_cast<std::uint64_t>(first_byte) < at_hand ? static_cast<std::size_t>(first_byte) : at_hand;
    consume(input, skipped);
    first_byte -= static_cast<std::int64_t>(skipped);
  }
  input->bytes_left = size;
  // Bytes of the range already at hand count as read.
  if (size >= 0) {
    const std::int64_t at_hand = static_cast<std::int64_t>(unread_size(*input));
    if (at_hand > size) input->end = input->begin + static_cast<std::size_t>(size);
    input->bytes_left = at_hand > size ? 0 : size - at_hand;
    if (input->bytes_left == 0) input->file_ended = true;
  }
  return true;
}

bool read_more(input_files* input, input_error* error) {
  char* bytes = input->buffer.items;
  // What is left goes where it ends on a page boundary, so that the reads
  // land on one: the kernel copied into an unaligned address at half the
  // speed (bench/README.md).
  const std::size_t left = input->end - input->begin;
  const std::size_t start =
      (read_alignment - (reinterpret_cast<std::uintptr_t>(bytes) + left) % read_alignment) % read_alignment;
  if (start != input->begin) std::memmove(bytes + start, bytes + input->begin, left);
  input->begin = start;
  input->end = start + left;
  // What is left is less than three longest lines, so a read's worth fits after it.
  for (std::size_t arrived = 0; !input->file_ended && arrived < input->read_bytes;) {
    std::size_t wanted = input->read_bytes - arrived;
    if (input->bytes_left >= 0 && static_cast<std::uint64_t>(input->bytes_left) < wanted) {
      wanted = static_cast<std::size_t>(input->bytes_left);
    }
    int code = 0;
    const std::int64_t got = wanted == 0 ? 0 : input->calls->read(input->fd, bytes + input->end, wanted, &code);
    if (got < 0) {
      *error = {input->paths[input->current], code};
      return false;
    }
    input->file_ended = got == 0;
    input->end += input->lf_lines ? add_carriage_returns(bytes + input->end, static_cast<std::size_t>(got))
                                  : static_cast<std::size_t>(got);
    arrived += static_cast<std::size_t>(got);
    if (input->bytes_left >= 0) input->bytes_left -= got;
  }
  return true;
}

const char* unread_bytes(const input_files& input) { return input.buffer.items + input.begin; }

std::size_t unread_size(const input_files& input) { return input.end - input.begin; }

void consume(input_files* input, std::size_t size) { input->begin += size; }

void close_input_files(input_files* input) {
  close_current(input);
  input->current = input->path_count;
}
