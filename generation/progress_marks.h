// generation/progress_marks.h: the "." marks on standard output, one before each record whose number is a non-zero
// multiple of 1000.
#ifndef RECGEN_GENERATION_PROGRESS_MARKS_H_
#define RECGEN_GENERATION_PROGRESS_MARKS_H_

#include <cstdint>

// The marks owed to standard output. They are best effort: a mark that
// can't be written changes nothing else.
struct progress_marks {
  int fd = 1;  // standard output, or the descriptor that stands for it
  std::int64_t pending = 0;
  bool show_each_block = false;  // standard output is a terminal
  bool broken = false;
};

// Marks for a run whose blocks go out one after another, on fd: shown after
// each block on a terminal, gathered into large writes otherwise.
progress_marks start_progress_marks(int fd = 1);

// Owes the marks of records [first, first + count) (record numbers of the
// whole run, so that a range of it gets the marks of its own records), to
// go out before their lines.
void mark_block(progress_marks* marks, std::int64_t first, std::int64_t count);

// Writes the marks owed.
void flush_marks(progress_marks* marks);

#endif  // RECGEN_GENERATION_PROGRESS_MARKS_H_
