// many_readers/stream_split.h: how N readers share a stream of files, each a range of whole lines.
#ifndef RECGEN_MANY_READERS_STREAM_SPLIT_H_
#define RECGEN_MANY_READERS_STREAM_SPLIT_H_

#include <cstddef>
#include <cstdint>

#include "checking/stream_range.h"

// Reader `rank` of `ranks` of the files of sizes[0, file_count), read as
// one stream of lines of `record_length` characters and CR LF: the lines
// are shared as part_range shares records, [r * C / N, (r + 1) * C / N) of
// the C whole lines the sizes hold, each file taken as whole lines and
// what is left after them. A range starts at a line of a file (rank 0 at
// the stream's start); the bytes left at a file's end, and files that hold
// no whole line, go with the range before them; the last range goes to
// the end of the stream, and one that holds no line starts there (at the
// end of the last file, where reccheck says what is missing). Ranges of
// no line before it have size 0. Wherever the lines before a bad line are
// whole, the ranges before it start and end at lines, and the range that
// holds its start holds all of it.
// Requires: record_length > 0, 0 <= rank < ranks.
stream_range shared_stream_range(const std::int64_t* sizes, int file_count, std::size_t record_length, int rank,
                                 int ranks);

// Reader `rank` of parts sizes[0, ranks), each read by its own rank:
// part `rank` whole, after the whole lines of the parts before it. The
// last part's range goes to the end of the stream. With record_length 0
// (no line anywhere) every range starts at record 0.
stream_range part_stream_range(const std::int64_t* sizes, std::size_t record_length, int rank, int ranks);

// Part `rank`, the file of that number, read whole and alone: as
// reccheck --part R/N checks a file, against exactly the part's records
// (the range's records are counted from the part's first).
stream_range own_part_range(std::size_t record_length, int rank);

// The first file of sizes[0, file_count) that is not empty, or file_count.
int first_filled_file(const std::int64_t* sizes, int file_count);

#endif  // RECGEN_MANY_READERS_STREAM_SPLIT_H_
