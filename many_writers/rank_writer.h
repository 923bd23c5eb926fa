// many_writers/rank_writer.h: recgen-mpi's run on the ranks of a job, each rank writing its own range of the records.
#ifndef RECGEN_MANY_WRITERS_RANK_WRITER_H_
#define RECGEN_MANY_WRITERS_RANK_WRITER_H_

#include "ranks/ranks.h"

// How a run of recgen-mpi is timed: the benchmarks' build gives, at rank 0
// on standard error, the seconds from a meeting of every rank after each
// has prepared to one after the last close.
enum class writer_timing : unsigned char { none, writing };

// recgen-mpi with `argv` on every rank of `world`: its first argument
// ("--parts", "--part R/N", "--help", "--version"), then recgen's arguments,
// read as recgen reads them. Every rank writes its range of the run (see
// part_range): into the one file that recgen writes, or, with "--parts",
// to a part file of its own (see part_file_name); with "--part R/N" one
// rank alone writes part R. No rank touches a file before every rank has
// opened its own as it is and all agree, and a failure anywhere is agreed
// by every rank before any takes another path. Messages go once, from rank
// 0, to world.errors; the marks of each rank's records to world.output.
// Returns the status every rank ends with: recgen's for the same arguments.
int run_recgen_mpi(const ranks& world, int argc, const char* const* argv, writer_timing timing = writer_timing::none);

// The processors that a rank's run may use for a thread beside its writes:
// its own (`own`), where they number two or more, the engine lets it start
// a thread, and the ranks on its machine number at most half of the
// machine's processors; else 1, no thread. A full node of ranks that each
// start a second thread runs two threads a processor: 8 ranks writing
// 8 GB as parts took 0.84-0.89 s so, against 0.71 s bound to one
// processor each.
int rank_processors(int own, int ranks_on_host, int host_processors, bool may_start_threads);

#endif  // RECGEN_MANY_WRITERS_RANK_WRITER_H_
