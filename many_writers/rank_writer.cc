// many_writers/rank_writer.cc: recgen-mpi's run on the ranks of a job, each rank writing its own range of the records.
#include "many_writers/rank_writer.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "command_line/command_line.h"
#include "generation/generation_run.h"
#include "generation/progress_marks.h"
#include "many_writers/writer_arguments.h"
#include "ranges/part_ranges.h"
#include "ranks/wire.h"
#include "system/system_io.h"

namespace {

const char* const own_usage_line = "USAGE: recgen-mpi [--parts | --part R/N] [recgen's arguments]\n";

const char* const help_text =
    "USAGE: recgen-mpi [--parts | --part R/N] [recgen's arguments]\n"
    "       mpirun -n N recgen-mpi [--parts] [recgen's arguments]\n"
    "Writes the records recgen writes for the same arguments, byte for byte, from\n"
    "the N ranks of an MPI job: each rank writes its own range of the records.\n"
    "\n"
    "These are read as the first argument only:\n"
    "  (none)      every rank writes its range into the one file recgen writes,\n"
    "              which every rank must see as the same file\n"
    "  --parts     rank R of N writes its range to a file of its own, FILE.R\n"
    "              (R with leading zeros to the width of N-1)\n"
    "  --part R/N  this process alone writes part R of N, the file that rank R\n"
    "              of an N-rank run with --parts writes (0 <= R < N, e.g. 3/8)\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Every later argument is handed on to recgen's reading, as recgen reads it:\n"
    "USAGE: recgen [-r] [-f file_name] count\n"
    "  -fFILE   the output file (default test.dat)    -lLENGTH  the record length\n"
    "  -r       random mode   start:width, start-end  fields   count  the records\n"
    "The statuses are recgen's: 0 done, 1 usage, file or memory, 2 a field, 255 a\n"
    "failed write.\n";

const char* const version_line = "recgen-mpi " RECGEN_VERSION "\n";

std::string creation_text(const std::string& path, const std::string& why) {
  return "I can't create output file: " + path + ": " + why + "\n";
}

// The memory of a run, prepared by every rank before any file is touched.
struct rank_run {
  generation_run run;
  record_range range;
  progress_marks marks;
};

bool write_block_to(const ranks& world, int fd, const char* data, std::size_t size) {
  int error = 0;
  return world.own_files->write(fd, data, size, &error);
}

// Writes the rank's blocks to fd from where it stands, with their marks;
// where the run has a second block, the next one is laid out beside each
// write. Every write is on this thread, as every MPI call is.
bool write_blocks_to(const ranks& world, rank_run* own, int fd) {
  struct to_fd {
    const ranks* world;
    rank_run* own;
    int fd;
  } target{&world, own, fd};
  block_writer writer;
  writer.context = &target;
  writer.write = [](void* context, const record_block& block) {
    auto* to = static_cast<to_fd*>(context);
    mark_block(&to->own->marks, block.first_record, block.record_count);
    return write_block_to(*to->world, to->fd, block.data, block.size);
  };
  return write_run_blocks(&own->run, writer);
}

// ---- parts ---------------------------------------------------------------

// Rank `part` of `parts` writes its part file: opened (or created) as it
// is, cut only once every rank holds its own, then written from its start.
int write_part(const ranks& world, const run_settings& settings, int part, int parts, rank_run* own) {
  const std::string name = part_file_name(settings.output_path, part, parts);
  bool created = false;
  int error = EIO;
  const int fd = world.own_files->open(name.c_str(), true, &created, &error);
  if (any_failed(world, fd < 0 ? creation_text(name, system_error_text(error)) : std::string())) {
    if (fd >= 0) world.own_files->close(fd);
    if (created) remove_file(name.c_str());
    return 1;
  }
  // A FIFO or a device is written as it is, as recgen writes it.
  file_identity identity;
  const bool regular = identify_file(fd, &identity, &error) && identity.kind == file_kind::regular;
  bool written = true;
  if (regular) written = world.own_files->set_size(fd, 0, &error);
  written = written && write_blocks_to(world, own, fd);
  written = world.own_files->close(fd) && written;
  flush_marks(&own->marks);
  return highest_on_ranks(world, written ? 0 : 255);
}

// ---- one file ------------------------------------------------------------

// What a rank sees at the path: the identity of the file it would open
// there, with `seen` 0 when there is none it can open.
struct path_view {
  file_identity identity;
  int seen = 0;
};

// This rank's view of `path`, looked at without creating or changing
// anything: a FIFO or device is not opened (a FIFO's open would wait), a
// regular file is opened as it is where it can be, so that a network file
// system shows the file as its server has it, not as this node last saw
// it. (Where it can't, the open that follows names the reason.)
path_view view_of_path(const char* path) {
  path_view view;
  int error = 0;
  if (!identify_path(path, &view.identity, &error)) return view;
  view.seen = 1;
  if (view.identity.kind != file_kind::regular) return view;
  bool created = false;
  const int fd = open_output_file_as_it_is(path, false, &created, &error);
  if (fd < 0) return view;
  file_identity opened;
  if (identify_file(fd, &opened, &error)) view.identity = opened;
  close_file(fd);
  return view;
}

// The same file, seen from two ranks: the device number is left out, as
// the clients of a network file system may each give it another.
bool same_view(const path_view& a, const path_view& b) {
  return a.seen == 1 && b.seen == 1 && a.identity.kind == b.identity.kind && a.identity.inode == b.identity.inode &&
         a.identity.size == b.identity.size && a.identity.changed_nanoseconds == b.identity.changed_nanoseconds;
}

// A device, or a FIFO at one rank, is written as recgen writes it: in
// order, from one open. Rank 0 opens it and writes its own lines, then
// every other rank's in rank order, sent to it a block at a time as it
// asks for them (each rank may see another device at the path, such as
// its own terminal, and a FIFO has no offsets). After a failed write no
// later line is written, as in recgen.
int write_through_rank_zero(const ranks& world, const char* path, rank_run* own) {
  bool created = false;
  int error = EIO;
  int fd = -1;
  if (world.rank == 0) fd = world.own_files->open(path, false, &created, &error);
  if (any_failed(world, world.rank == 0 && fd < 0 ? creation_text(path, system_error_text(error)) : std::string())) {
    return 1;
  }
  bool written = true;
  if (world.rank == 0) {
    written = write_blocks_to(world, own, fd);
    for (int from = 1; from < world.count; ++from) {
      // Whether the rank is to send its next block; an empty block (or
      // bytes that are not one) ends the rank's.
      for (;;) {
        wire_writer wanted;
        put_bool(&wanted, written);
        send_bytes(world, from, wanted.bytes);
        const std::string bytes = receive_bytes(world, from);
        wire_reader reader = read_wire(bytes);
        std::size_t size = 0;
        const char* block = take_items_in_place<char>(&reader, &size);
        if (!read_to_end(reader) || size == 0) break;
        written = written && write_block_to(world, fd, block, size);
      }
    }
    written = world.own_files->close(fd) && written;
  } else {
    for (;;) {
      const std::string asked = receive_bytes(world, 0);
      wire_reader reader = read_wire(asked);
      const bool wanted = take_bool(&reader) && read_to_end(reader);
      const record_block block = wanted ? next_block(&own->run) : record_block{};
      wire_writer sent;
      put_text(&sent, block.data, block.record_count == 0 ? 0 : block.size);
      send_bytes(world, 0, sent.bytes);
      if (block.record_count == 0) break;
      mark_block(&own->marks, block.first_record, block.record_count);
    }
  }
  flush_marks(&own->marks);
  return highest_on_ranks(world, written ? 0 : 255);
}

// Every rank writes its range at its offset of the one file: rank 0 opens
// it (creating it where missing), every rank checks that it sees that
// file, every rank opens it through its engine, and only once all agree
// do the writes start. The file is sized at the end, after every rank has
// stored what it wrote.
int write_at_offsets(const ranks& world, const run_settings& settings, rank_run* own) {
  const char* path = settings.output_path;
  int fd = -1;
  bool created = false;
  int error = EIO;
  if (world.rank == 0) fd = world.own_files->open(path, true, &created, &error);
  // Only rank 0's refusal counts here: the others open nothing yet.
  if (any_failed(world, world.rank == 0 && fd < 0 ? creation_text(path, system_error_text(error)) : std::string())) {
    return 1;
  }
  // Rank 0 holds the file open until the end, so that the file it made
  // cannot be another by the time it is sized.
  path_view mine;
  if (world.rank == 0) mine.seen = identify_file(fd, &mine.identity, &error) ? 1 : 0;
  if (world.rank != 0) mine = view_of_path(path);
  path_view first = mine;
  broadcast_value(world, 0, &first);
  const auto give_up = [&] {
    if (world.rank != 0) return;
    world.own_files->close(fd);
    if (created) remove_file(path);
  };
  if (!on_every_rank(world, same_view(first, mine))) {
    give_up();
    run_failure failure;
    failed(&failure, 1,
           "Not the same file on every rank: %s\n"
           "(write it where every node sees the same file, or write parts with --parts)\n",
           path);
    return end_with(world, failure);
  }
  shared_file file;
  std::string why;
  const bool opened = open_shared(world, path, &file, &why);
  if (!opened && why.empty()) why = "could not open it";
  if (any_failed(world, opened ? std::string() : creation_text(path, why))) {
    if (opened) close_shared(&file);
    give_up();
    return 1;
  }

  const std::int64_t line_length = own->run.buffer.line_length;
  const std::int64_t total = std::int64_t{settings.record_count} * line_length;
  const std::int64_t offset = own->range.first * line_length;
  std::int64_t written = 0;
  struct at_offset {
    rank_run* own;
    shared_file* file;
    std::int64_t offset;
    std::int64_t* written;
  } target{own, &file, offset, &written};
  block_writer writer;
  writer.context = &target;
  writer.write = [](void* context, const record_block& block) {
    auto* at = static_cast<at_offset*>(context);
    mark_block(&at->own->marks, block.first_record, block.record_count);
    return write_shared_at(at->file, at->offset + *at->written, block.data, block.size, at->written);
  };
  const bool complete = write_run_blocks(&own->run, writer);
  // Stored before the file is sized: a node that caches writes could
  // otherwise land them after the cut, past it.
  const bool synced = sync_shared(&file);
  // The file ends where the bytes known to be right end: all of it, or the
  // lowest range that fell short, up to where it did (a range not stored
  // is not known, from its start).
  std::int64_t right = complete ? total : offset + written;
  if (!synced) right = offset;
  const std::int64_t all_right = lowest_on_ranks(world, right);
  bool sized = true;
  if (world.rank == 0) {
    sized = set_shared_size(&file, all_right);
  }
  bool closed = close_shared(&file);
  if (world.rank == 0) closed = world.own_files->close(fd) && closed;
  flush_marks(&own->marks);
  return highest_on_ranks(world, all_right == total && synced && sized && closed ? 0 : 255);
}

int write_one_file(const ranks& world, const run_settings& settings, rank_run* own) {
  // What rank 0 finds at the path decides how the file is written.
  int kind = -1;  // nothing there
  if (world.rank == 0) {
    file_identity identity;
    int error = 0;
    if (identify_path(settings.output_path, &identity, &error)) kind = static_cast<int>(identity.kind);
  }
  broadcast_value(world, 0, &kind);
  if (kind == static_cast<int>(file_kind::fifo_or_socket) && world.count > 1) {
    run_failure failure;
    failed(&failure, 1,
           "Not a file that several ranks can write at once: %s\n"
           "(a FIFO, socket or pipe takes one writer: write it with one rank, or write parts with --parts)\n",
           settings.output_path);
    return end_with(world, failure);
  }
  if (kind == static_cast<int>(file_kind::fifo_or_socket) || kind == static_cast<int>(file_kind::character_device)) {
    return write_through_rank_zero(world, settings.output_path, own);
  }
  return write_at_offsets(world, settings, own);
}

// ---- the run -------------------------------------------------------------

struct timer {
  writer_timing timing = writer_timing::none;
  std::chrono::steady_clock::time_point started;
};

timer start_timer(const ranks& world, writer_timing timing) {
  timer clock;
  clock.timing = timing;
  if (timing == writer_timing::none) return clock;
  wait_for_every_rank(world);
  clock.started = std::chrono::steady_clock::now();
  return clock;
}

void report_time(const ranks& world, const timer& clock) {
  if (clock.timing == writer_timing::none) return;
  wait_for_every_rank(world);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - clock.started;
  char text[64];
  std::snprintf(text, sizeof text, "writing seconds: %.6f\n", seconds.count());
  if (world.rank == 0) write_errors(world, text);
}

int write_run(const ranks& world, const run_settings& settings, const writer_arguments& arguments,
              writer_timing timing) {
  // "--part R/N" is one rank standing for rank R of N.
  const bool one_part = arguments.mode == writer_mode::one_part;
  const int part = one_part ? arguments.part : world.rank;
  const int parts = one_part ? arguments.parts : world.count;
  // Every rank prepares its run, memory included, before any file is touched.
  rank_run own;
  own.range = part_range(settings.record_count, part, parts);
  run_settings range_settings = settings;
  range_settings.record_count = static_cast<std::int32_t>(own.range.count);
  // The next block laid out beside each write where this rank may use more
  // than one processor and its machine has them to spare (ranks bound to
  // one core each take none).
  run_shape shape = writing_shape();
  shape.processors =
      rank_processors(shape.processors, world.ranks_on_host, machine_processor_count(), world.may_start_threads);
  shape.first_record = own.range.first;
  run_failure failure;
  const bool prepared = prepare_run(range_settings, &own.run, &failure, shape);
  if (!on_every_rank(world, prepared)) {
    failed_for_memory(&failure);
    return end_with(world, failure);
  }
  own.marks = start_progress_marks(world.output);
  const timer clock = start_timer(world, timing);
  const int status = arguments.mode == writer_mode::shared_file ? write_one_file(world, settings, &own)
                                                                : write_part(world, settings, part, parts, &own);
  report_time(world, clock);
  return status;
}

// Text at rank 0 alone, once every rank is there to wait for it.
int end_with_text(const ranks& world, const std::string& text, bool on_output, int status) {
  if (world.rank == 0) {
    if (on_output) {
      write_output(world, text);
    } else {
      write_errors(world, text);
    }
  }
  wait_for_every_rank(world);
  return status;
}

}  // namespace

int rank_processors(int own, int ranks_on_host, int host_processors, bool may_start_threads) {
  const bool beside = may_start_threads && own >= 2 && 2 * static_cast<std::int64_t>(ranks_on_host) <= host_processors;
  return beside ? own : 1;
}

int run_recgen_mpi(const ranks& world, int argc, const char* const* argv, writer_timing timing) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) return end_with_text(world, help_text, true, 0);
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return end_with_text(world, version_line, true, 0);
  writer_arguments arguments;
  run_failure failure;
  if (!read_writer_arguments(argc, argv, &arguments, &failure)) return end_with(world, failure);
  if (arguments.mode == writer_mode::one_part && world.count > 1) {
    return end_with_text(world,
                         "recgen-mpi: --part R/N is one process's work: every rank would write the same part\n"
                         "(start it without mpirun, or with one rank)\n",
                         false, 1);
  }
  run_settings settings;
  if (!read_command_line(arguments.argc, arguments.argv, &settings, &failure)) {
    // With none of recgen's arguments, the program's own usage comes first.
    if (arguments.argc < 2 && world.rank == 0) write_errors(world, own_usage_line);
    return end_with(world, failure);
  }
  return write_run(world, settings, arguments, timing);
}
