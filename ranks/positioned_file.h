// ranks/positioned_file.h: the one file of a run as each rank writes it on every engine: its own descriptor, and the
// system's positioned writes.
#ifndef RECGEN_RANKS_POSITIONED_FILE_H_
#define RECGEN_RANKS_POSITIONED_FILE_H_

#include "ranks/shared_file.h"

// Opens the file as it is (never creating or emptying it), writes each
// range at its offset with the system's positioned writes, stores it with
// the system's sync and sets its size with the system's call. The ranks
// write ranges that do not overlap, and each stores its own before rank 0
// sets the size, so that no locking is needed on a file system that keeps
// the bytes of each write (every parallel file system, and NFS for a file
// opened for writing only). A parallel file system stripes the file as its
// directory says when rank 0 creates it.
extern const shared_file_calls positioned_file_calls;

#endif  // RECGEN_RANKS_POSITIONED_FILE_H_
