// checking/input_files.h: the files to check, read one after the other in large reads.
#ifndef RECGEN_CHECKING_INPUT_FILES_H_
#define RECGEN_CHECKING_INPUT_FILES_H_

#include <cstddef>
#include <cstdint>

#include "checking/line_shape.h"
#include "generation/heap_array.h"

// Checking the bench file (bench/README.md), reads of 128 KiB, 256 KiB and
// 1 MiB took the same time within 1 % (medians of 11 alternating runs);
// the larger ones make fewer calls on a pipe.
constexpr std::size_t input_read_bytes = std::size_t{1} << 20;

// How the files to check are opened and read, with the contracts of
// system_io's open_input_file and read_some.
struct input_file_calls {
  int (*open)(const char* path, int* error);
  std::int64_t (*read)(int fd, char* data, std::size_t size, int* error);
};

// Tests only: the checks prepared from now on open and read through
// `calls` (null: the system's). Set while no check runs.
void set_input_file_calls(const input_file_calls* calls);

// One file at a time ("-" is standard input); its unread bytes at
// buffer[begin, end). The buffer holds a read and three longest lines besides,
// so a line cut by a read stays whole after the next one.
struct input_files {
  const char* const* paths = nullptr;
  int path_count = 0;
  std::size_t read_bytes = input_read_bytes;  // tests take small reads, to cross many read boundaries
  int current = -1;                           // index of the open file
  int fd = -1;
  bool file_ended = false;                  // the open file has no more bytes to read
  const input_file_calls* calls = nullptr;  // taken when prepared
  heap_array<char> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::int64_t bytes_left = -1;  // of the range being read; -1: to the end of the last file
  bool all_rereadable = true;    // every file opened so far can be read again (no pipe, no standard input)
  // Lines that end in LF alone (a text-mode copy): a CR goes before every
  // LF as the bytes arrive, so that the lines read as those they stand for.
  bool lf_lines = false;
};

// Where and why the input could not be read.
struct input_error {
  const char* path = "";
  int error = 0;
};

// True for the name that stands for standard input, "-": in every program
// and on every path, whatever the working directory holds.
bool is_standard_input(const char* path);

// How messages name an input: "standard input" for "-", else as typed.
const char* input_name(const char* path);

// False when no memory can be had. Requires: 0 < read_bytes <= input_read_bytes.
bool prepare_input_files(const char* const* paths, int path_count, std::size_t read_bytes, input_files* input,
                         bool lf_lines = false);

// Closes the open file and opens the next one. False when there is none
// or the range is read, or with *error set when it cannot be opened.
bool open_next_file(input_files* input, input_error* error);

// Opens the files for a range of the stream of `size` bytes (-1: to the
// end) that starts `first_byte` bytes into file `first_file`, skipping the
// bytes before it (unread in a regular file). False, with *error set, when
// a file cannot be opened or read; true with no file open when the stream
// ends before the range.
bool open_range(input_files* input, int first_file, std::int64_t first_byte, std::int64_t size, input_error* error);

// Reads from the open file until `read_bytes` more bytes are at hand or the
// file (or the range) ends. False, with *error set, when a read fails.
bool read_more(input_files* input, input_error* error);

const char* unread_bytes(const input_files& input);
std::size_t unread_size(const input_files& input);
void consume(input_files* input, std::size_t size);

void close_input_files(input_files* input);

#endif  // RECGEN_CHECKING_INPUT_FILES_H_
