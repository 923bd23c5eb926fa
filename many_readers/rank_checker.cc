// many_readers/rank_checker.cc: the ranks of a run, each checking its own range of the stream, on any engine of ranks.
// Every step that can fail on one rank ends in an agreement of all ranks
// (any_failed), so that no rank takes another path than the others.
#include "many_readers/rank_checker.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "checking/check_command_line.h"
#include "checking/check_report.h"
#include "checking/check_result.h"
#include "checking/check_run.h"
#include "checking/input_files.h"
#include "checking/record_naming.h"
#include "checking/stream_range.h"
#include "many_readers/first_record_length.h"
#include "many_readers/result_packing.h"
#include "many_readers/stream_split.h"
#include "ranges/part_ranges.h"
#include "ranks/thread_ranks.h"

namespace {

constexpr const char* memory_message = "reccheck: Insufficient memory!\n";

// What --help shows after the usage line.
constexpr const char* help_text =
    "Checks, from every rank of an MPI run, that the FILEs, read as one stream,\n"
    "hold lines of one record length, each ending in CR LF, as reccheck does;\n"
    "rank 0 prints reccheck's report. The FILEs must be files that every rank\n"
    "reads: not standard input, a pipe or a device.\n"
    "\n"
    "  --parts                only as the first argument: the one FILE is the name\n"
    "                         recgen-mpi --parts was given; rank R reads FILE.R\n"
    "  -s                     the records are sorted, as bytes, by the key or record\n"
    "  -k start:width         a key for -s, 1-based (or start-end); several in order\n"
    "  -e                     with --: in the order recgen writes, byte for byte\n"
    "  -l LENGTH              the record length, for a check without --\n"
    "  -o REPORT              rank 0 writes the report to the file REPORT, so that a\n"
    "                         report that can't be written ends with status 1\n"
    "  -- RECGEN-ARGUMENT...  the same records as this recgen command line writes\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 every check passed; 1 usage, an unreadable input or a report\n"
    "that can't be written; 2 a check failed. See reccheck-mpi(1).\n";

constexpr const char* version_line = "reccheck-mpi " RECGEN_VERSION "\n";

// The run as one rank sees it.
struct rank_run {
  const ranks* world = nullptr;
  const rank_check_options* options = nullptr;
};

// This rank's share of the stream, and what it found there.
struct rank_share {
  stream_range range;
  bool checks = true;  // false: a rank with nothing to read
  std::size_t record_length = 0;
  check_result result;         // at rank 0, once merged, the whole stream's
  std::int64_t own_first = 0;  // the records this rank found: [own_first, own_end)
  std::int64_t own_end = 0;
  // The first problem of this rank's own range, before any merge: a few
  // words, and its record in the stream (-1: none known).
  std::string own_problem;
  std::int64_t own_problem_at = -1;
  // Some rank found a bad line: ranges that begin within one do not start
  // at a line, so the stream is checked again as one range.
  bool any_bad_line = false;
};

std::string own_message(const rank_run& run, const std::string& text) {
  return std::string(run.options->program) + ": " + text + "\n";
}

std::string on_host(const rank_run& run, const char* file, const std::string& what) {
  return own_message(run, std::string(file) + " on host " + run.world->host + ": " + what);
}

// What a message about `file` says after the file (and the host it names),
// without its line end.
std::string words_after_file(const std::string& message, const char* file) {
  std::size_t at = message.find(file);
  at = at == std::string::npos ? 0 : at + std::strlen(file);
  const std::string host_mark = " on host ";
  if (message.compare(at, host_mark.size(), host_mark) == 0)
    at = message.find(": ", at);
  else if (message.compare(at, 2, ": ") != 0)
    at = std::string::npos;
  if (at == std::string::npos) return message.substr(0, message.size() - 1);
  return message.substr(at + 2, message.size() - at - 3);
}

// reccheck's message for a file that cannot be read, or with `name_host`
// one that names this rank's host.
std::string cannot_read(const rank_run& run, const char* path, bool name_host, int error) {
  if (name_host) return on_host(run, path, system_error_text(error));
  return std::string("reccheck: ") + path + ": " + system_error_text(error) + "\n";
}

// The failure that a test has this rank meet at `point`: a read that
// fails, or memory.
std::string injected(const ranks& world, fault_point point, const char* path) {
  if (!fails_here(world, point)) return "";
  return std::string("reccheck: ") + path + ": " + system_error_text(EIO) + "\n";
}

bool memory_fails_here(const ranks& world, fault_point point, bool allocated) {
  return !allocated || fails_here(world, point);
}

// The identity of the file at `path`, looked at before it is opened (the
// open of a FIFO waits for its writer), then opened as reccheck opens it.
// Where it cannot be read by several ranks, the message in *problem:
// reccheck's where reading fails (a directory), else that it is not a
// regular file.
file_identity look_at_input(const rank_run& run, const char* path, bool name_host, std::string* problem) {
  file_identity identity;
  int error = 0;
  if (!identify_path(path, &identity, &error)) {
    *problem = cannot_read(run, path, name_host, error);
    return identity;
  }
  const std::string unshareable =
      on_host(run, path, "not a regular file: several ranks cannot share a pipe or a device");
  if (identity.kind != file_kind::regular && identity.kind != file_kind::directory) {
    *problem = unshareable;
    return identity;
  }
  const int fd = open_input_file(path, &error);
  if (fd < 0) {
    *problem = cannot_read(run, path, name_host, error);
    return identity;
  }
  if (identity.kind == file_kind::directory) {
    char byte = 0;
    *problem = read_some(fd, &byte, 1, &error) < 0 ? cannot_read(run, path, name_host, error) : unshareable;
  } else if (!identify_file(fd, &identity, &error)) {
    *problem = cannot_read(run, path, name_host, error);
  } else if (identity.kind != file_kind::regular) {
    *problem = unshareable;
  }
  close_file(fd);
  return identity;
}

// One stream read by all ranks: rank 0 finds the files' identities, up to
// the first file that cannot be read (whose message, in *cut, comes where
// reccheck would give it: unless a bad line comes first). Returns the
// files that can be read, the same on every rank, with their identities
// in *files.
int find_stream_files(const rank_run& run, const check_settings& settings, std::vector<file_identity>* files,
                      std::string* cut) {
  const ranks& world = *run.world;
  int usable = 0;
  files->assign(static_cast<std::size_t>(settings.file_count), file_identity{});
  if (world.rank == 0) {
    for (; usable < settings.file_count; ++usable) {
      const file_identity identity = look_at_input(run, settings.files[static_cast<std::size_t>(usable)], false, cut);
      if (!cut->empty()) break;
      (*files)[static_cast<std::size_t>(usable)] = identity;
    }
  }
  broadcast_value(world, 0, &usable);
  broadcast(world, 0, files->data(), static_cast<std::size_t>(usable) * sizeof(file_identity));
  return usable;
}

// Every rank but 0 finds the files its range reads to be those rank 0
// found. False after a failure written.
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
      const file_identity seen = look_at_input(run, path, true, &problem);
      if (problem.empty()) problem = not_the_same_file(run.options->program, path, world.host, seen, first);
      if (left >= 0 && (left -= first.size) <= 0) break;
    }
  }
  return !any_failed(world, problem);
}

// Parts: rank r finds its own part, and that no part of more ranks is
// there. False after a failure written, with what is wrong in this rank's
// part in *own.
bool find_part_sizes(const rank_run& run, const check_settings& settings, const char* path,
                     std::vector<std::int64_t>* sizes, std::string* own) {
  const ranks& world = *run.world;
  std::string problem;
  const char* mine = settings.files[static_cast<std::size_t>(world.rank)];
  const file_identity part = look_at_input(run, mine, true, &problem);
  if (!problem.empty()) *own = words_after_file(problem, mine);
  if (problem.empty()) {
    const std::string more = part_file_name(path, world.count, world.count + 1);
    file_identity beyond;
    int error = 0;
    if (identify_path(more.c_str(), &beyond, &error)) {
      problem = on_host(run, more.c_str(),
                        "it exists: the parts are of more than " + std::to_string(world.count) +
                            " ranks; check them with as many ranks as wrote them");
    }
  }
  if (any_failed(world, problem)) return false;
  *sizes = values_of_ranks(world, part.size);
  return true;
}

// Decides every rank's range: by the record length given, or else the one
// the first line shows, found by the rank that reads it. Where the first
// line shows none, that rank checks alone, from there, and stops at it.
void share_stream(const ranks& world, const check_settings& settings, const std::vector<std::int64_t>& sizes,
                  int usable, bool parts, rank_share* share) {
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
  } else if (parts) {
    share->range = part_stream_range(sizes.data(), share->record_length, world.rank, world.count);
  } else if (length == 0) {
    share->checks = world.rank == 0;  // every file is empty
  } else {
    share->range = shared_stream_range(sizes.data(), usable, share->record_length, world.rank, world.count);
  }
}

// What is wrong in a part, in a few words, for the list of the parts to
// write again.
std::string problem_words(const check_problem& problem) {
  std::string place =
      "record " + std::to_string(problem.place.record) + " (byte " + std::to_string(problem.place.byte) + "): ";
  switch (problem.kind) {
    case problem_kind::none:
      return "";
    case problem_kind::bad_line:
      switch (problem.fault) {
        case line_fault::none:
        case line_fault::short_line:
        case line_fault::long_line:
        case line_fault::lf_alone:
        case line_fault::unfinished:
        case line_fault::too_long_first:
          return place + "not a whole record and CR LF";
        case line_fault::bad_character:
          return place + "a character that no record holds";
      }
      return place;
    case problem_kind::out_of_order:
      return place + "out of order";
    case problem_kind::differs:
      return place + "not what the command line writes there";
    case problem_kind::extra_record:
      return place + "a record the command line does not write";
    case problem_kind::missing_records:
      return place + "the command line's records go on";
  }
  return place;
}

// The same for a bad line.
std::string bad_line_words(const bad_line_note& note) {
  check_problem problem;
  problem.kind = problem_kind::bad_line;
  problem.fault = note.hole ? line_fault::bad_character : note.fault;
  problem.place = note.place;
  return problem_words(problem);
}

// Every rank checks its range; rank 0 merges the results in the stream's
// order, up to the first range that ends in a bad line or fails. Returns
// the failure's message at rank 0, else "".
std::string check_shares(const ranks& world, check_settings* settings, rank_share* share) {
  run_failure failure;
  std::string failed;
  if (share->checks) {
    if (check_range(settings, share->range, &share->result, &failure) != 0) failed = failure_text(failure);
  } else if (!prepare_result(*settings, share->record_length, share->range.first_record, &share->result)) {
    failed = memory_message;
  }
  if (failed.empty()) {
    failed = injected(world, fault_point::check, settings->files[static_cast<std::size_t>(share->range.first_file)]);
  }
  if (failed.empty() && fails_here(world, fault_point::check_memory)) failed = memory_message;
  share->own_first = share->range.first_record;
  share->own_end = share->own_first + share->result.records;
  if (!failed.empty()) {
    share->own_problem = words_after_file(failed, settings->files[static_cast<std::size_t>(share->range.first_file)]);
  } else if (share->result.bad_named > 0 &&
             (share->result.problem.kind == problem_kind::none ||
              share->result.bad[0].stream_record <= share->result.problem.stream_record)) {
    share->own_problem = bad_line_words(share->result.bad[0]);
    share->own_problem_at = share->result.bad[0].stream_record;
  } else if (share->result.problem.kind != problem_kind::none) {
    share->own_problem = problem_words(share->result.problem);
    share->own_problem_at = share->result.problem.stream_record;
  }
  const bool bad = share->result.ended_in_bad_line || share->result.bad_lines > 0;
  const int code = !failed.empty() ? 2 : bad ? 1 : 0;
  const std::vector<int> codes = values_of_ranks(world, code);
  for (const int c : codes) share->any_bad_line = share->any_bad_line || c == 1;
  int last = world.count - 1;  // the last rank whose result counts
  for (int r = 0; r < last; ++r) {
    if (codes[static_cast<std::size_t>(r)] != 0) last = r;
  }
  if (world.rank > 0) {
    if (world.rank <= last) {
      // The first byte tells a result ('R') from a failure's message ('F').
      std::string message(1, failed.empty() ? 'R' : 'F');
      message += failed.empty() ? pack_result(*settings, share->result) : failed;
      send_bytes(world, 0, message);
    }
    return "";
  }
  for (int r = 1; r <= last; ++r) {
    const std::string bytes = receive_bytes(world, r);
    if (!failed.empty()) continue;
    if (bytes[0] == 'F') {
      failed = bytes.substr(1);
      continue;
    }
    check_result later;
    if (!unpack_result(*settings, bytes.substr(1), &later)) {
      failed = "reccheck-mpi: rank " + std::to_string(r) + " sent a result that cannot be read\n";
      continue;
    }
    merge_results(*settings, &share->result, &later);
  }
  return failed;
}

// A rank's collection as bytes for rank 0: the buckets it gave up, then
// its entries of each side.
std::string pack_collection(const name_collection& collection) {
  std::string bytes;
  const auto put_count = [&](std::uint64_t count) {
    bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
  };
  std::vector<std::uint32_t> given_up;
  for (std::size_t bucket = 0; bucket < bucket_count; ++bucket) {
    if (collection.chosen[bucket] == 2) given_up.push_back(static_cast<std::uint32_t>(bucket));
  }
  put_count(given_up.size());
  bytes.append(reinterpret_cast<const char*>(given_up.data()), given_up.size() * sizeof(std::uint32_t));
  put_count(collection.input_count);
  bytes.append(reinterpret_cast<const char*>(collection.input.items), collection.input_count * sizeof(line_entry));
  put_count(collection.expected_count);
  bytes.append(reinterpret_cast<const char*>(collection.expected.items),
               collection.expected_count * sizeof(line_entry));
  put_count(1);
  put_count(static_cast<std::uint64_t>(collection.quiet_lines));
  return bytes;
}

// What pack_collection wrote, read back (unpack_collection: false for
// bytes it did not write).
struct packed_collection {
  std::vector<std::uint32_t> given_up;
  std::vector<line_entry> input;
  std::vector<line_entry> expected;
  std::vector<std::uint64_t> quiet_lines;  // one count
};

template <typename T>
bool take_items(const std::string& bytes, std::size_t* at, std::vector<T>* into) {
  std::uint64_t count = 0;
  if (bytes.size() - *at < sizeof count) return false;
  std::memcpy(&count, bytes.data() + *at, sizeof count);
  *at += sizeof count;
  if ((bytes.size() - *at) / sizeof(T) < count) return false;
  into->resize(static_cast<std::size_t>(count));
  if (count > 0) std::memcpy(into->data(), bytes.data() + *at, static_cast<std::size_t>(count) * sizeof(T));
  *at += static_cast<std::size_t>(count) * sizeof(T);
  return true;
}

bool unpack_collection(const std::string& bytes, packed_collection* packed) {
  std::size_t at = 0;
  return take_items(bytes, &at, &packed->given_up) && take_items(bytes, &at, &packed->input) &&
         take_items(bytes, &at, &packed->expected) && take_items(bytes, &at, &packed->quiet_lines) &&
         packed->quiet_lines.size() == 1 && at == bytes.size();
}

// Adds the ranks' collections to rank 0's, in the order of the stream: as
// one reader collects the whole stream, the input's lines first, then the
// command line's records, each side in rank order, leaving out the
// buckets given up by then; where the entries are full, a bucket is given
// up.
void merge_ranks_collections(name_collection* all, const std::vector<packed_collection>& later) {
  for (const bool input : {true, false}) {
    for (const packed_collection& rank : later) {
      for (const line_entry& entry : input ? rank.input : rank.expected) {
        const std::size_t bucket = static_cast<std::size_t>(entry.hash >> (64 - bucket_bits));
        if (all->chosen[bucket] != 1) continue;
        heap_array<line_entry>* entries = input ? &all->input : &all->expected;
        std::size_t* count = input ? &all->input_count : &all->expected_count;
        if (*count < entries->size) {
          (*entries)[(*count)++] = entry;
        } else {
          all->chosen[bucket] = 2;
          all->every_bucket = false;
        }
      }
    }
  }
  for (const packed_collection& rank : later) {
    all->quiet_lines += static_cast<std::int64_t>(rank.quiet_lines[0]);
    for (const std::uint32_t bucket : rank.given_up) all->chosen[bucket] = 2;
    if (!rank.given_up.empty()) all->every_bucket = false;
  }
}

// The room kept for the lines of one side in a chosen bucket, as
// choose_buckets keeps it: their mean and eight standard deviations more.
std::size_t room_for(std::int64_t lines) {
  const double mean = static_cast<double>(lines) / static_cast<double>(bucket_count);
  return static_cast<std::size_t>(mean + 8 * std::sqrt(mean)) + 16;
}

std::size_t at_most(std::size_t a, std::size_t b) { return a < b ? a : b; }

// At a rank other than 0: its entries in the buckets chosen, in tables of
// the room that its lines and records need in those buckets, as rank 0
// keeps room for the whole stream's (so that the ranks of one process
// take about one table in all). Where a bucket holds more of them than
// that (a text repeated), the range is collected again with the room
// rank 0 has, which no more entries of it can use. False, with the
// message in *failure, when it cannot be read or no memory can be had.
bool collect_own_entries(const check_settings& settings, const rank_share& share, name_collection* collection,
                         run_failure* failure) {
  std::int64_t first_expected = 0;
  std::int64_t end_expected = 0;
  expected_part(settings, share.range, share.record_length, &first_expected, &end_expected);
  const std::int64_t lines = share.own_end - share.own_first;
  const std::int64_t records = end_expected - first_expected;
  std::size_t taken = 0;
  for (const std::uint8_t state : collection->chosen) taken += state == 1 ? 1 : 0;
  heap_array<std::uint8_t> chosen;
  if (!allocate(&chosen, bucket_count)) return failed_for_memory(failure, memory_message);
  std::memcpy(chosen.items, collection->chosen.items, bucket_count);
  const std::size_t most_input = at_most(most_entries, static_cast<std::size_t>(lines));
  const std::size_t most_expected = at_most(most_entries, static_cast<std::size_t>(records));
  std::size_t input_room = at_most(most_input, taken * room_for(lines));
  std::size_t expected_room = at_most(most_expected, taken * room_for(records));
  for (;;) {
    if (!allocate(&collection->input, input_room) || !allocate(&collection->expected, expected_room)) {
      return failed_for_memory(failure, memory_message);
    }
    if (!share.checks) return true;
    if (collect_entries(settings, share.range, share.record_length, collection, failure) != 0) return false;
    if (collection->every_bucket || (input_room == most_input && expected_room == most_expected)) return true;
    // Some bucket held more than the room: again, with all of it.
    std::memcpy(collection->chosen.items, chosen.items, bucket_count);
    collection->every_bucket = true;
    collection->input_count = 0;
    collection->expected_count = 0;
    collection->quiet_lines = 0;
    input_room = most_input;
    expected_room = most_expected;
  }
}

// The records named, as reccheck names them: the buckets that differ are
// chosen at rank 0, every rank collects its lines in them and rank 0 tells
// them apart; each rank then fetches the texts of the lines named in its
// range. False after a failure written.
bool name_with_ranks(const ranks& world, check_settings* settings, rank_share* share, record_names* names) {
  // The whole stream's tallies at rank 0: every rank's, added (a tally is
  // one word, and those of ranges add up to their union's).
  sum_at_root(world, share->result.tallies.items, bucket_count);
  const bool root = world.rank == 0;
  name_collection collection;
  bool ok = root ? choose_buckets(share->result, &collection) : allocate(&collection.chosen, bucket_count);
  if (any_failed(world, memory_fails_here(world, fault_point::name_memory, ok) ? memory_message : "")) return false;
  broadcast(world, 0, collection.chosen.items, bucket_count);
  run_failure failure;
  std::string failed;
  if (!root && !collect_own_entries(*settings, *share, &collection, &failure)) failed = failure_text(failure);
  if (root && share->checks &&
      collect_entries(*settings, share->range, share->record_length, &collection, &failure) != 0) {
    failed = failure_text(failure);
  }
  if (failed.empty()) {
    failed = injected(world, fault_point::collect, settings->files[static_cast<std::size_t>(share->range.first_file)]);
  }
  if (any_failed(world, failed)) return false;
  if (!root) {
    send_bytes(world, 0, pack_collection(collection));
    collection = name_collection{};
  } else {
    std::vector<packed_collection> later(static_cast<std::size_t>(world.count - 1));
    for (int r = 1; r < world.count; ++r) {
      ok = unpack_collection(receive_bytes(world, r), &later[static_cast<std::size_t>(r - 1)]) && ok;
    }
    if (!ok) failed = "reccheck-mpi: a rank sent entries that cannot be read\n";
    merge_ranks_collections(&collection, later);
    ok = match_entries(&collection, share->record_length, names);
    if (failed.empty() && memory_fails_here(world, fault_point::match_memory, ok)) failed = memory_message;
  }
  if (any_failed(world, failed)) return false;

  // The lines named, by their record in the stream, in its order.
  std::int64_t named[most_named + 1] = {};
  if (root) {
    named[0] = names->foreign_named;
    for (int k = 0; k < names->foreign_named; ++k) named[k + 1] = names->foreign[k].record;
  }
  broadcast(world, 0, named, sizeof named);
  int low = 0;
  while (low < named[0] && named[low + 1] < share->own_first) ++low;
  int high = low;
  while (high < named[0] && named[high + 1] < share->own_end) ++high;
  const int has = share->checks && low < high ? 1 : 0;
  std::string found;
  if (has != 0) {
    record_names mine;
    mine.record_length = share->record_length;
    mine.foreign_named = high;
    bool in_range[most_named] = {};
    if (memory_fails_here(world, fault_point::fetch_memory,
                          allocate(&mine.texts, static_cast<std::size_t>(most_named) * share->record_length))) {
      failed = memory_message;
    } else {
      for (int k = 0; k < high; ++k) {
        mine.foreign[k].record = named[k + 1];
        mine.foreign[k].text = static_cast<std::size_t>(k) * share->record_length;
        in_range[k] = k >= low;
      }
      if (fetch_foreign_texts(*settings, share->range, &mine, &failure) != 0) failed = failure_text(failure);
      if (failed.empty()) {
        failed =
            injected(world, fault_point::fetch, settings->files[static_cast<std::size_t>(share->range.first_file)]);
      }
      found = pack_found_names(*settings, mine, in_range);
    }
  }
  if (any_failed(world, failed)) return false;
  const std::vector<int> holders = values_of_ranks(world, has);
  if (!root) {
    if (has != 0) send_bytes(world, 0, found);
  } else {
    ok = true;
    for (int r = 0; r < world.count; ++r) {
      if (holders[static_cast<std::size_t>(r)] == 0) continue;
      ok = unpack_found_names(*settings, r == 0 ? found : receive_bytes(world, r), names) && ok;
    }
    if (!ok) failed = "reccheck-mpi: a rank sent names that cannot be read\n";
    if (failed.empty() && fetch_missing_texts(*settings, names, &failure) != 0) failed = failure_text(failure);
    if (failed.empty() && fails_here(world, fault_point::fetch_missing)) failed = memory_message;
  }
  return !any_failed(world, failed);
}

// With --parts, every part that holds a problem, after the other messages:
// its name, the host that read it and its first problem, a line each, so
// that exactly those can be written again. `own` is this rank's part's
// first problem (at stream record `own_at`), or ""; at rank 0 `result`
// and `names`, where given, add those that only the whole stream shows.
void name_parts_to_write_again(const rank_run& run, const check_settings& settings, const std::string& own,
                               std::int64_t own_at, const check_result* result, const record_names* names) {
  const ranks& world = *run.world;
  std::string mine = world.host;
  mine += '\0';
  mine += std::to_string(own_at);
  mine += '\0';
  mine += own;
  if (world.rank != 0) {
    send_bytes(world, 0, mine);
    wait_for_every_rank(world);
    return;
  }
  struct part_note {
    std::string host;
    std::int64_t at = -1;
    std::string what;
  };
  std::vector<part_note> notes(static_cast<std::size_t>(world.count));
  for (int r = 0; r < world.count; ++r) {
    const std::string bytes = r == 0 ? mine : receive_bytes(world, r);
    const std::size_t first = bytes.find('\0');
    const std::size_t second = first == std::string::npos ? first : bytes.find('\0', first + 1);
    if (second == std::string::npos) continue;
    part_note& note = notes[static_cast<std::size_t>(r)];
    note.host = bytes.substr(0, first);
    note.at = std::stoll(bytes.substr(first + 1, second - first - 1));
    note.what = bytes.substr(second + 1);
  }
  const auto part_of_file = [&](const char* file) {
    for (int r = 0; r < world.count && r < settings.file_count; ++r) {
      if (settings.files[static_cast<std::size_t>(r)] == file) return r;
    }
    return -1;
  };
  const auto note_at = [&](int part, std::int64_t at, const std::string& what) {
    if (part < 0) return;
    part_note& note = notes[static_cast<std::size_t>(part)];
    if (note.what.empty() || (at >= 0 && (note.at < 0 || at < note.at))) {
      note.at = at;
      note.what = what;
    }
  };
  if (result != nullptr) {
    if (result->problem.kind != problem_kind::none) {
      note_at(part_of_file(result->problem.place.file), result->problem.stream_record, problem_words(result->problem));
    }
    for (int i = 0; i < result->bad_named; ++i) {
      note_at(part_of_file(result->bad[i].place.file), result->bad[i].stream_record, bad_line_words(result->bad[i]));
    }
  }
  const auto note_missing = [&](std::int64_t record, std::int64_t end) {
    for (int r = 0; r < world.count; ++r) {
      const record_range range = part_range(settings.recgen.record_count, r, world.count);
      const std::int64_t first = record > range.first ? record : range.first;
      if (first < end && first < range.first + range.count) {
        note_at(r, -1, "record " + std::to_string(first + 1) + " of the command line missing");
      }
    }
  };
  if (result != nullptr && result->ends_early) note_missing(result->records, result->expected_records);
  if (names != nullptr) {
    for (int k = 0; k < names->foreign_named; ++k) {
      const named_text& named = names->foreign[k];
      note_at(part_of_file(named.place.file), named.record,
              "record " + std::to_string(named.place.record) + " (byte " + std::to_string(named.place.byte) +
                  "): a line the command line does not write (or writes fewer times)");
    }
    for (int k = 0; k < names->missing_named; ++k) {
      note_missing(names->missing[k].record, names->missing[k].record + names->missing[k].run);
    }
  }
  std::string text;
  for (int r = 0; r < world.count; ++r) {
    const part_note& note = notes[static_cast<std::size_t>(r)];
    if (note.what.empty()) continue;
    text += own_message(run, "to write again: " + std::string(settings.files[static_cast<std::size_t>(r)]) +
                                 " (read on host " + note.host + "): " + note.what);
  }
  write_errors(world, text);
  wait_for_every_rank(world);
}

// The report, at rank 0: reccheck's, the figures to *output (this rank's
// output, or -o's file) and the problems on this rank's errors.
int write_rank_report(const ranks& world, const report_output& output, const check_settings& settings,
                      const check_result& result, const record_names& names, int status) {
  report_stream out{output.fd};
  report_stream err{world.errors};
  if (fails_here(world, fault_point::report)) out.error = EIO;
  const bool figures_written = write_figures(&out, settings, result);
  const bool problem_written = write_problem(&err, settings, result, names);
  if (!figures_written) {
    run_failure failure;
    failed(&failure, 1, "reccheck: %s: %s\n", output.name, system_error_text(out.error));
    write_failure(world.errors, failure);
    return 1;
  }
  return problem_written ? status : 1;
}

}  // namespace

std::string not_the_same_file(const char* program, const char* path, const std::string& host, const file_identity& seen,
                              const file_identity& first) {
  const std::string start = std::string(program) + ": " + path + " on host " + host + ": ";
  const char* end = ": every rank must see the same file (a shared path), or check parts with --parts\n";
  if (seen.size != first.size) {
    return start + "a file of " + std::to_string(seen.size) + " bytes, where rank 0 finds " +
           std::to_string(first.size) + end;
  }
  if (seen.kind != first.kind || seen.inode != first.inode || seen.modified_nanoseconds != first.modified_nanoseconds) {
    return start + "not the file that rank 0 finds there (another inode or time of change)" + end;
  }
  return "";
}

namespace {

// The check of every rank, once the command line and where the report goes
// (at rank 0) are settled.
int check_and_report(const ranks& world, check_settings* settings, const rank_check_options& options,
                     const report_output& output) {
  const rank_run run{&world, &options};
  const bool parts = options.parts;

  // With --parts the files are the parts, one a rank.
  const char* path = settings->files[0];
  std::vector<std::string> part_names;
  std::vector<std::int64_t> sizes;
  std::string cut;
  int usable = world.count;
  std::vector<file_identity> files;
  if (parts) {
    heap_array<const char*> part_files;
    const bool ok = allocate(&part_files, static_cast<std::size_t>(world.count));
    if (any_failed(world, memory_fails_here(world, fault_point::check_memory, ok) ? memory_message : "")) return 1;
    for (int r = 0; r < world.count; ++r) part_names.push_back(part_file_name(path, r, world.count));
    for (int r = 0; r < world.count; ++r) {
      part_files[static_cast<std::size_t>(r)] = part_names[static_cast<std::size_t>(r)].c_str();
    }
    settings->files = std::move(part_files);
    settings->file_count = world.count;
    std::string own;
    if (!find_part_sizes(run, *settings, path, &sizes, &own)) {
      name_parts_to_write_again(run, *settings, own, -1, nullptr, nullptr);
      return 1;
    }
  } else {
    usable = find_stream_files(run, *settings, &files, &cut);
    settings->file_count = usable;
    for (int i = 0; i < usable; ++i) sizes.push_back(files[static_cast<std::size_t>(i)].size);
  }
  rank_share share;
  share_stream(world, *settings, sizes, usable, parts, &share);
  if (!parts && !same_files_everywhere(run, *settings, files, usable, share)) return 1;

  std::string failed = check_shares(world, settings, &share);
  check_result& result = share.result;
  record_names names;
  bool to_name = false;
  // Where the check of one range as a whole is needed, rank 0 makes it:
  // over bad lines, and with -e where the input differs (to check its
  // records as a set too).
  bool as_one = failed.empty() && (share.any_bad_line || (settings->exact_order && !result.same_records));
  broadcast_value(world, 0, &as_one);
  int whole_status = 0;
  if (world.rank == 0 && as_one) {
    run_failure failure;
    result = check_result{};
    whole_status = check_input(settings, &result, &names, &failure);
    if (whole_status == 1) failed = failure_text(failure);
  }
  if (world.rank == 0) {
    if (failed.empty() && !result.ended_in_bad_line && !cut.empty()) failed = cut;
    if (failed.empty() && !as_one) finish_result(*settings, &result);
    to_name = failed.empty() && !as_one && records_to_name(*settings, result);
  }
  if (any_failed(world, failed)) {
    if (parts) name_parts_to_write_again(run, *settings, share.own_problem, share.own_problem_at, nullptr, nullptr);
    return 1;
  }
  broadcast_value(world, 0, &to_name);
  if (to_name && !name_with_ranks(world, settings, &share, &names)) return 1;
  int status = 0;
  run_failure hint_failure;
  if (to_name && world.rank == 0 && find_command_line_hints(*settings, result, &names, &hint_failure) != 0) {
    write_failure(hint_failure);
    status = 1;
  }
  if (world.rank == 0 && status == 0) {
    const int found = result.problem.kind == problem_kind::none && result.same_records ? 0 : 2;
    status = write_rank_report(world, output, *settings, result, names, as_one ? whole_status : found);
  }
  broadcast_value(world, 0, &status);
  if (parts) {
    const bool root = world.rank == 0;
    name_parts_to_write_again(run, *settings, share.own_problem, share.own_problem_at, root ? &result : nullptr,
                              root ? &names : nullptr);
  }
  return status;
}

}  // namespace

int check_on_ranks(const ranks& world, check_settings* settings, const rank_check_options& options) {
  const rank_run run{&world, &options};
  std::string refusal;
  for (int i = 0; i < settings->file_count; ++i) {
    const char* file = settings->files[static_cast<std::size_t>(i)];
    if (file[0] == '-' && file[1] == '\0') {
      refusal = own_message(run, "standard input cannot be shared by several ranks: give the input as files");
    }
  }
  if (refusal.empty() && options.parts && settings->file_count != 1) {
    refusal = own_message(run, "--parts takes one FILE, the name recgen-mpi --parts was given");
  }
  if (any_failed(world, world.rank == 0 ? refusal : "")) return 1;
  // Rank 0 writes the report: to its output, or to -o's file, created once
  // the arguments are read and before any input is.
  report_output output;
  output.fd = world.output;
  run_failure failure;
  const bool opened =
      world.rank != 0 || settings->report_path == nullptr || open_report_output(*settings, &output, &failure);
  if (any_failed(world, opened ? "" : failure_text(failure))) return 1;
  int status = check_and_report(world, settings, options, output);
  // A report's file that can't be closed ends the run with 1, on every rank.
  if (world.rank == 0) status = close_report_output(&output, status);
  broadcast_value(world, 0, &status);
  return status;
}

int run_reccheck_mpi(const ranks& world, int argc, const char* const* argv) {
  rank_check_options options;
  // "--parts" takes the place of the program's name.
  options.parts = argc > 1 && std::strcmp(argv[1], "--parts") == 0;
  if (options.parts) {
    --argc;
    ++argv;
  }
  check_settings settings;
  run_failure failure;
  if (!read_check_command_line(argc, argv, &settings, &failure)) return end_with(world, failure);
  if (settings.request == check_request::check) return check_on_ranks(world, &settings, options);
  // --help and --version: written once, and every rank ends with its status.
  int status = 0;
  if (world.rank == 0) {
    const std::string text =
        settings.request == check_request::help ? std::string(reccheck_mpi_usage_line) + help_text : version_line;
    int error = 0;
    if (!write_all(world.output, text.data(), text.size(), &error)) {
      run_failure output_failure;
      failed(&output_failure, 1, "reccheck-mpi: standard output: %s\n", system_error_text(error));
      write_failure(world.errors, output_failure);
      status = 1;
    }
  }
  broadcast_value(world, 0, &status);
  return status;
}

bool files_for_threads(const check_settings& settings) {
  for (int i = 0; i < settings.file_count; ++i) {
    file_identity identity;
    int error = 0;
    if (!identify_path(settings.files[static_cast<std::size_t>(i)], &identity, &error) ||
        identity.kind != file_kind::regular) {
      return false;
    }
  }
  return true;
}

namespace {

struct thread_check {
  int argc = 0;
  const char* const* argv = nullptr;
};

int check_as_thread(const ranks& world, void* context) {
  const auto* check = static_cast<const thread_check*>(context);
  check_settings settings;
  run_failure failure;
  if (!read_check_command_line(check->argc, check->argv, &settings, &failure)) return end_with(world, failure);
  rank_check_options options;
  options.program = "reccheck";
  return check_on_ranks(world, &settings, options);
}

}  // namespace

int check_on_threads(int argc, const char* const* argv, int threads, int output, int errors) {
  thread_check check{argc, argv};
  thread_run_options options;
  options.count = threads;
  options.output = output;
  options.errors = errors;
  std::vector<int> statuses;
  if (!run_on_threads(options, check_as_thread, &check, &statuses)) return -1;
  return statuses[0];
}

int default_check_threads() {
  const int processors = usable_processor_count();
  return processors < 16 ? processors : 16;
}
