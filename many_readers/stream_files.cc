// many_readers/stream_files.cc: the files of the stream by ranks: what each is, that every rank sees the same ones (or
// its own part), and how the stream is split into the ranks' ranges.
#include "many_readers/stream_files.h"

#include <cstdint>
#include <string>
#include <vector>

#include "checking/input_files.h"
#include "many_readers/first_record_length.h"
#include "many_readers/stream_split.h"
#include "ranges/part_ranges.h"
#include "system/system_io.h"

namespace {

// What keeps several ranks from reading a file: in a few words, and
// whether it is that the file is not a regular one (a message that always
// names the host) or that it cannot be read.
struct input_problem {
  std::string words;  // "": none
  bool unshareable = false;
};

// The message for `problem` with `path`: reccheck's where the file cannot
// be read, unless `name_host` asks for one that names this rank's host.
std::string input_message(const rank_run& run, const char* path, bool name_host, const input_problem& problem) {
  if (problem.words.empty()) return "";
  if (name_host || problem.unshareable) return on_host(run, path, problem.words);
  return std::string("reccheck: ") + path + ": " + problem.words + "\n";
}

input_problem cannot_read(int error) { return input_problem{system_error_text(error), false}; }

// The identity of the file at `path`, looked at before it is opened (the
// open of a FIFO waits for its writer), then opened as reccheck opens it.
// Where it cannot be read by several ranks, what is wrong in *problem:
// that reading fails (a directory too), else that it is not a regular
// file.
file_identity look_at_input(const char* path, input_problem* problem) {
  file_identity identity;
  int error = 0;
  if (!identify_path(path, &identity, &error)) {
    *problem = cannot_read(error);
    return identity;
  }
  const input_problem unshareable{"not a regular file: several ranks cannot share a pipe or a device", true};
  if (identity.kind != file_kind::regular && identity.kind != file_kind::directory) {
    *problem = unshareable;
    return identity;
  }
  const int fd = open_input_file(path, &error);
  if (fd < 0) {
    *problem = cannot_read(error);
    return identity;
  }
  if (identity.kind == file_kind::directory) {
    char byte = 0;
    *problem = read_some(fd, &byte, 1, &error) < 0 ? cannot_read(error) : unshareable;
  } else if (!identify_file(fd, &identity, &error)) {
    *problem = cannot_read(error);
  } else if (identity.kind != file_kind::regular) {
    *problem = unshareable;
  }
  close_file(fd);
  return identity;
}

}  // namespace

int find_stream_files(const rank_run& run, const check_settings& settings, std::vector<file_identity>* files,
                      std::string* cut) {
  const ranks& world = *run.world;
  int usable = 0;
  files->assign(static_cast<std::size_t>(settings.file_count), file_identity{});
  if (world.rank == 0) {
    for (; usable < settings.file_count; ++usable) {
      const char* path = settings.files[static_cast<std::size_t>(usable)];
      input_problem problem;
      const file_identity identity = look_at_input(path, &problem);
      *cut = input_message(run, path, false, problem);
      if (!cut->empty()) break;
      (*files)[static_cast<std::size_t>(usable)] = identity;
    }
  }
  broadcast_value(world, 0, &usable);
  broadcast(world, 0, files->data(), static_cast<std::size_t>(usable) * sizeof(file_identity));
  return usable;
}

bool same_files_everywhere(const rank_run& run, const check_settings& settings, const std::vector<file_identity>& files,
                           int usable, const rank_share& share) {
  const ranks& world = *run.world;
  std::string problem;
  const stream_range& range = share.range;
  if (world.rank != 0 && share.checks) {
    std::int64_t left = range.size < 0 ? -1 : range.first_byte + range.size;
    for (int file = range.first_file; file < usable && problem.empty(); ++file) {
      const char* path = settings.files[static_cast<std::size_t>(file)];
      const file_identity& first = files[static_cast<std::size_t>(file)];
      input_problem unreadable;
      const file_identity seen = look_at_input(path, &unreadable);
      problem = input_message(run, path, true, unreadable);
      if (problem.empty()) problem = not_the_same_file(run.options->program, path, world.host, seen, first);
      if (left >= 0 && (left -= first.size) <= 0) break;
    }
  }
  return !any_failed(world, problem);
}

bool find_part_sizes(const rank_run& run, const check_settings& settings, const char* path,
                     std::vector<std::int64_t>* sizes, rank_share* share) {
  const ranks& world = *run.world;
  const char* mine = settings.files[static_cast<std::size_t>(world.rank)];
  input_problem unreadable;
  const file_identity part = look_at_input(mine, &unreadable);
  share->unreadable = !unreadable.words.empty();
  share->unreadable_message = input_message(run, mine, true, unreadable);
  share->own_problem = unreadable.words;
  std::string problem;
  const std::string more = part_file_name(path, world.count, world.count + 1);
  file_identity beyond;
  int error = 0;
  if (identify_path(more.c_str(), &beyond, &error)) {  // on any node: parts may lie on the disks of their writers
    problem = on_host(run, more.c_str(),
                      "it exists: the parts are of more than " + std::to_string(world.count) +
                          " ranks; check them with as many ranks as wrote them");
  }
  if (any_failed(world, problem)) return false;
  *sizes = values_of_ranks(world, share->unreadable ? std::int64_t{-1} : part.size);
  return true;
}

void share_stream(const rank_run& run, const check_settings& settings, const std::vector<std::int64_t>& given_sizes,
                  int usable, rank_share* share) {
  const ranks& world = *run.world;
  const bool parts = run.options->parts;
  std::vector<std::int64_t> sizes = given_sizes;
  for (std::int64_t& size : sizes) size = size < 0 ? 0 : size;  // a part that cannot be read holds no line
  std::uint64_t length =
      static_cast<std::uint64_t>(settings.has_command_line ? settings.recgen.record_length : settings.record_length);
  const int filled = first_filled_file(sizes.data(), usable);
  bool alone = false;
  const int owner = parts ? filled : 0;
  if (length == 0 && filled < usable) {
    if (world.rank == owner) length = first_record_length(settings, filled);
    broadcast_value(world, owner, &length);
    alone = length == 0;
  }
  share->record_length = static_cast<std::size_t>(length);
  if (alone) {
    share->checks = world.rank == owner;
    share->range.first_file = parts ? filled : 0;
    if (parts && filled + 1 < world.count) share->range.size = sizes[static_cast<std::size_t>(filled)];
  } else if (parts_as_parts(run, settings)) {
    share->range = own_part_range(share->record_length, world.rank);
  } else if (parts) {
    share->range = part_stream_range(sizes.data(), share->record_length, world.rank, world.count);
  } else if (length == 0) {
    share->checks = world.rank == 0;  // every file is empty
  } else {
    share->range = shared_stream_range(sizes.data(), usable, share->record_length, world.rank, world.count);
  }
  if (share->unreadable) share->checks = false;
}

std::string not_the_same_file(const char* program, const char* path, const std::string& host, const file_identity& seen,
                              const file_identity& first) {
  const std::string start = std::string(program) + ": " + path + " on host " + host + ": ";
  const char* end = ": every rank must see the same file (a shared path), or check parts with --parts\n";
  if (seen.size != first.size) {
    return start + "a file of " + std::to_string(seen.size) + " bytes, where rank 0 finds " +
           std::to_string(first.size) + end;
  }
  if (seen.kind != first.kind || seen.inode != first.inode || seen.changed_nanoseconds != first.changed_nanoseconds) {
    return start + "not the file that rank 0 finds there (another inode or time of change)" + end;
  }
  return "";
}
