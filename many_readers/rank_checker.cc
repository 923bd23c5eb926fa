// many_readers/mpi_checker.cc: the ranks of an MPI run, each checking its own range of the stream.
// Every MPI call of reccheck-mpi is here. The program sets no MPI
// parameters of its own (transport, io component): the user's environment
// decides.
#include "many_readers/mpi_checker.h"

#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checking/check_report.h"
#include "checking/check_result.h"
#include "checking/check_run.h"
#include "checking/input_files.h"
#include "checking/record_naming.h"
#include "generation/system_io.h"
#include "many_readers/first_record_length.h"
#include "many_readers/result_packing.h"
#include "many_readers/stream_split.h"
#include "many_writers/part_ranges.h"

namespace {

constexpr const char* memory_message = "reccheck: Insufficient memory!\n";

struct rank_world {
  int rank = 0;
  int size = 1;
  std::string host;
};

// This rank's share of the stream, and what it found there.
struct rank_share {
  stream_range range;
  bool checks = true;  // false: a rank with nothing to read
  std::size_t record_length = 0;
  check_result result;         // at rank 0, once merged, the whole stream's
  std::int64_t own_first = 0;  // the records this rank found: [own_first, own_end)
  std::int64_t own_end = 0;
};

void write_error_text(const std::string& text) { write_all(2, text.data(), text.size()); }

void send_bytes(const std::string& bytes) {
  MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, 0, 0, MPI_COMM_WORLD);
}

std::string receive_bytes(int from) {
  MPI_Status status;
  MPI_Probe(from, 0, MPI_COMM_WORLD, &status);
  int size = 0;
  MPI_Get_count(&status, MPI_BYTE, &size);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  MPI_Recv(bytes.data(), size, MPI_BYTE, from, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return bytes;
}

// True when some rank's `text` is not empty: then rank 0 has written the
// lowest such rank's, and every rank has waited for it (a message written
// after the other ranks have ended may be lost with them).
bool any_failed(const rank_world& world, const std::string& text) {
  int mine = text.empty() ? world.size : world.rank;
  int lowest = world.size;
  MPI_Allreduce(&mine, &lowest, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (lowest == world.size) return false;
  if (world.rank == lowest && lowest != 0) send_bytes(text);
  if (world.rank == 0) write_error_text(lowest == 0 ? text : receive_bytes(lowest));
  MPI_Barrier(MPI_COMM_WORLD);
  return true;
}

std::string on_host(const rank_world& world, const char* file, const char* what) {
  return std::string("reccheck-mpi: ") + file + " on host " + world.host + ": " + what + "\n";
}

// Why `path`, opened as fd, cannot be read by several ranks, or nothing:
// reccheck's message where reading it fails (a directory), else that it is
// not a regular file.
std::string unshareable(const rank_world& world, const char* path, int fd) {
  if (regular_file_size(fd) >= 0) return "";
  char byte = 0;
  int error = 0;
  if (read_some(fd, &byte, 1, &error) < 0)
    return std::string("reccheck: ") + path + ": " + system_error_text(error) + "\n";
  return on_host(world, path, "not a regular file: several ranks cannot share a pipe or a device");
}

// The size of `path` and, where it cannot be had, the message in *problem:
// reccheck's, or with `name_host` one that names this rank's host.
std::int64_t size_of(const rank_world& world, const char* path, bool name_host, std::string* problem) {
  int error = 0;
  const int fd = open_input_file(path, &error);
  if (fd < 0) {
    *problem = name_host ? on_host(world, path, system_error_text(error))
                         : std::string("reccheck: ") + path + ": " + system_error_text(error) + "\n";
    return -1;
  }
  *problem = unshareable(world, path, fd);
  const std::int64_t size = regular_file_size(fd);
  close_file(fd);
  return size;
}

// One stream read by all ranks: rank 0 finds the sizes, up to the first
// file that cannot be read (whose message, in *cut, comes where reccheck
// would give it: unless a bad line comes first); the others check that
// they see the same sizes where they read. Returns the files that can be
// read, or -1 after a failure written.
int find_stream_sizes(const rank_world& world, const check_settings& settings, std::vector<std::int64_t>* sizes,
                      std::string* cut) {
  int usable = 0;
  sizes->assign(static_cast<std::size_t>(settings.file_count), 0);
  if (world.rank == 0) {
    for (; usable < settings.file_count; ++usable) {
      const std::int64_t size = size_of(world, settings.files[static_cast<std::size_t>(usable)], false, cut);
      if (!cut->empty()) break;
      (*sizes)[static_cast<std::size_t>(usable)] = size;
    }
  }
  MPI_Bcast(&usable, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Bcast(sizes->data(), usable, MPI_INT64_T, 0, MPI_COMM_WORLD);
  return usable;
}

// Every rank but 0 opens the files its range reads and finds them of the
// sizes rank 0 found. False after a failure written.
bool same_files_everywhere(const rank_world& world, const check_settings& settings,
                           const std::vector<std::int64_t>& sizes, int usable, const rank_share& share) {
  std::string problem;
  const stream_range& range = share.range;
  if (world.rank != 0 && share.checks) {
    std::int64_t left = range.size < 0 ? -1 : range.first_byte + range.size;
    for (int file = range.first_file; file < usable && problem.empty(); ++file) {
      const char* path = settings.files[static_cast<std::size_t>(file)];
      const std::int64_t size = size_of(world, path, true, &problem);
      if (problem.empty() && size != sizes[static_cast<std::size_t>(file)]) {
        problem = on_host(world, path,
                          ("a file of " + std::to_string(size) + " bytes, where rank 0 finds " +
                           std::to_string(sizes[static_cast<std::size_t>(file)]) +
                           ": every rank must see the same file (a shared file system), or check parts with --parts")
                              .c_str());
      }
      if (left >= 0 && (left -= sizes[static_cast<std::size_t>(file)]) <= 0) break;
    }
  }
  return !any_failed(world, problem);
}

// Parts: rank r finds its own part, and that no part of more ranks is
// there. False after a failure written.
bool find_part_sizes(const rank_world& world, const check_settings& settings, const char* path,
                     std::vector<std::int64_t>* sizes) {
  std::string problem;
  std::int64_t size = size_of(world, settings.files[static_cast<std::size_t>(world.rank)], true, &problem);
  if (problem.empty()) {
    const std::string more = part_file_name(path, world.size, world.size + 1);
    int error = 0;
    const int fd = open_input_file(more.c_str(), &error);
    if (fd >= 0) {
      close_file(fd);
      problem = on_host(world, more.c_str(),
                        ("it exists: the parts are of more than " + std::to_string(world.size) +
                         " ranks; check them with as many ranks as wrote them")
                            .c_str());
    }
  }
  if (any_failed(world, problem)) return false;
  sizes->assign(static_cast<std::size_t>(world.size), 0);
  MPI_Allgather(&size, 1, MPI_INT64_T, sizes->data(), 1, MPI_INT64_T, MPI_COMM_WORLD);
  return true;
}

// Decides every rank's range: by the record length given, or else the one
// the first line shows, found by the rank that reads it. Where the first
// line shows none, that rank checks alone, from there, and stops at it.
void share_stream(const rank_world& world, const check_settings& settings, const std::vector<std::int64_t>& sizes,
                  int usable, bool parts, rank_share* share) {
  std::uint64_t length =
      static_cast<std::uint64_t>(settings.has_command_line ? settings.recgen.record_length : settings.record_length);
  const int filled = first_filled_file(sizes.data(), usable);
  bool alone = false;
  const int owner = parts ? filled : 0;
  if (length == 0 && filled < usable) {
    if (world.rank == owner) length = first_record_length(settings, filled);
    MPI_Bcast(&length, 1, MPI_UINT64_T, owner, MPI_COMM_WORLD);
    alone = length == 0;
  }
  share->record_length = static_cast<std::size_t>(length);
  if (alone) {
    share->checks = world.rank == owner;
    share->range.first_file = parts ? filled : 0;
    if (parts && filled + 1 < world.size) share->range.size = sizes[static_cast<std::size_t>(filled)];
  } else if (parts) {
    share->range = part_stream_range(sizes.data(), share->record_length, world.rank, world.size);
  } else if (length == 0) {
    share->checks = world.rank == 0;  // every file is empty
  } else {
    share->range = shared_stream_range(sizes.data(), usable, share->record_length, world.rank, world.size);
  }
}

// Every rank checks its range; rank 0 merges the results in the stream's
// order, up to the first range that ends in a bad line or fails. Returns
// the failure's message at rank 0, else "".
std::string check_shares(const rank_world& world, check_settings* settings, rank_share* share) {
  run_failure failure;
  std::string failed;
  if (share->checks) {
    if (check_range(settings, share->range, &share->result, &failure) != 0) failed = failure_text(failure);
  } else if (!prepare_result(*settings, share->record_length, share->range.first_record, &share->result)) {
    failed = memory_message;
  }
  share->own_first = share->range.first_record;
  share->own_end = share->own_first + share->result.records;
  const int code = !failed.empty() ? 2 : share->result.ended_in_bad_line ? 1 : 0;
  std::vector<int> codes(static_cast<std::size_t>(world.size), 0);
  MPI_Gather(&code, 1, MPI_INT, codes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  int last = world.size - 1;  // the last rank whose result counts
  for (int r = 0; world.rank == 0 && r < last; ++r) {
    if (codes[static_cast<std::size_t>(r)] != 0) last = r;
  }
  MPI_Bcast(&last, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (world.rank > 0) {
    if (world.rank <= last) {
      // The first byte tells a result ('R') from a failure's message ('F').
      std::string message(1, failed.empty() ? 'R' : 'F');
      message += failed.empty() ? pack_result(*settings, share->result) : failed;
      send_bytes(message);
    }
    return "";
  }
  for (int r = 1; r <= last; ++r) {
    const std::string bytes = receive_bytes(r);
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

// The whole stream's tallies at rank 0: every rank's, added (a tally is
// one word, and those of ranges add up to their union's).
void add_tallies(const rank_world& world, rank_share* share) {
  MPI_Reduce(world.rank == 0 ? MPI_IN_PLACE : share->result.tallies.items, share->result.tallies.items,
             static_cast<int>(bucket_count), MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
}

// Puts every rank's entries of one side after rank 0's, as many as fit.
// False when some did not.
bool gather_entries(const rank_world& world, heap_array<line_entry>* entries, std::size_t* count) {
  constexpr int entry_bytes = static_cast<int>(sizeof(line_entry));
  const std::uint64_t mine = *count;
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(world.size), 0);
  MPI_Gather(&mine, 1, MPI_UINT64_T, counts.data(), 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  std::vector<int> sizes(static_cast<std::size_t>(world.size), 0);
  std::vector<int> offsets(static_cast<std::size_t>(world.size), 0);
  bool all = true;
  std::uint64_t taken = 0;
  for (std::size_t r = 0; world.rank == 0 && r < counts.size(); ++r) {
    const std::uint64_t room = entries->size - taken;
    const std::uint64_t kept = counts[r] < room ? counts[r] : room;
    all = all && kept == counts[r];
    offsets[r] = static_cast<int>(taken) * entry_bytes;
    sizes[r] = static_cast<int>(kept) * entry_bytes;
    taken += kept;
  }
  int size = 0;
  MPI_Scatter(sizes.data(), 1, MPI_INT, &size, 1, MPI_INT, 0, MPI_COMM_WORLD);
  const bool root = world.rank == 0;
  MPI_Gatherv(root ? MPI_IN_PLACE : entries->items, size, MPI_BYTE, entries->items, sizes.data(), offsets.data(),
              MPI_BYTE, 0, MPI_COMM_WORLD);
  if (root) *count = static_cast<std::size_t>(taken);
  return all;
}

// The records named, as reccheck names them: the buckets that differ are
// chosen at rank 0, every rank collects its lines in them and rank 0 tells
// them apart; each rank then fetches the texts of the lines named in its
// range. False after a failure written.
bool name_with_ranks(const rank_world& world, check_settings* settings, rank_share* share, record_names* names) {
  add_tallies(world, share);
  const bool root = world.rank == 0;
  name_collection collection;
  bool ok = root ? choose_buckets(share->result, &collection)
                 : allocate(&collection.chosen, bucket_count) && allocate(&collection.input, most_entries) &&
                       allocate(&collection.expected, most_entries);
  if (any_failed(world, ok ? "" : memory_message)) return false;
  MPI_Bcast(collection.chosen.items, static_cast<int>(bucket_count), MPI_UINT8_T, 0, MPI_COMM_WORLD);
  run_failure failure;
  std::string failed;
  if (share->checks && collect_entries(*settings, share->range, share->record_length, &collection, &failure) != 0) {
    failed = failure_text(failure);
  }
  if (any_failed(world, failed)) return false;
  int every = collection.every_bucket ? 1 : 0;
  int all_every = 0;
  MPI_Reduce(&every, &all_every, 1, MPI_INT, MPI_MIN, 0, MPI_COMM_WORLD);
  const bool input_whole = gather_entries(world, &collection.input, &collection.input_count);
  const bool expected_whole = gather_entries(world, &collection.expected, &collection.expected_count);
  collection.every_bucket = all_every == 1 && input_whole && expected_whole;
  ok = !root || match_entries(&collection, share->record_length, names);
  if (any_failed(world, ok ? "" : memory_message)) return false;

  // The lines named, by their record in the stream, in its order.
  std::int64_t named[most_named + 1] = {};
  if (root) {
    named[0] = names->foreign_named;
    for (int k = 0; k < names->foreign_named; ++k) named[k + 1] = names->foreign[k].record;
  }
  MPI_Bcast(named, most_named + 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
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
    if (!allocate(&mine.texts, static_cast<std::size_t>(most_named) * share->record_length)) {
      failed = memory_message;
    } else {
      for (int k = 0; k < high; ++k) {
        mine.foreign[k].record = named[k + 1];
        mine.foreign[k].text = static_cast<std::size_t>(k) * share->record_length;
        in_range[k] = k >= low;
      }
      if (fetch_foreign_texts(*settings, share->range, &mine, &failure) != 0) failed = failure_text(failure);
      found = pack_found_names(*settings, mine, in_range);
    }
  }
  if (any_failed(world, failed)) return false;
  std::vector<int> holders(static_cast<std::size_t>(world.size), 0);
  MPI_Gather(&has, 1, MPI_INT, holders.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!root) {
    if (has != 0) send_bytes(found);
    return true;
  }
  ok = true;
  for (int r = 0; r < world.size; ++r) {
    if (holders[static_cast<std::size_t>(r)] == 0) continue;
    ok = unpack_found_names(*settings, r == 0 ? found : receive_bytes(r), names) && ok;
  }
  if (!ok) failed = "reccheck-mpi: a rank sent names that cannot be read\n";
  if (failed.empty() && fetch_missing_texts(*settings, names, &failure) != 0) failed = failure_text(failure);
  if (!failed.empty()) write_error_text(failed);
  return failed.empty();
}

// After the command line was read: the checks of every rank, and the
// report. Returns the status, the same on every rank.
int check_stream(const rank_world& world, check_settings* settings, bool parts) {
  std::string refusal;
  for (int i = 0; i < settings->file_count; ++i) {
    const char* file = settings->files[static_cast<std::size_t>(i)];
    if (file[0] == '-' && file[1] == '\0') {
      refusal = "reccheck-mpi: standard input cannot be shared by several ranks: give the input as files\n";
    }
  }
  if (refusal.empty() && parts && settings->file_count != 1) {
    refusal = "reccheck-mpi: --parts takes one FILE, the name recgen-mpi --parts was given\n";
  }
  if (any_failed(world, world.rank == 0 ? refusal : "")) return 1;

  // With --parts the files are the parts, one a rank.
  const char* path = settings->files[0];
  std::vector<std::string> part_names;
  std::vector<std::int64_t> sizes;
  std::string cut;
  int usable = world.size;
  if (parts) {
    heap_array<const char*> files;
    const bool ok = allocate(&files, static_cast<std::size_t>(world.size));
    if (any_failed(world, ok ? "" : memory_message)) return 1;
    for (int r = 0; r < world.size; ++r) part_names.push_back(part_file_name(path, r, world.size));
    for (int r = 0; r < world.size; ++r)
      files[static_cast<std::size_t>(r)] = part_names[static_cast<std::size_t>(r)].c_str();
    settings->files = std::move(files);
    settings->file_count = world.size;
    if (!find_part_sizes(world, *settings, path, &sizes)) return 1;
  } else {
    usable = find_stream_sizes(world, *settings, &sizes, &cut);
    settings->file_count = usable;
  }
  rank_share share;
  share_stream(world, *settings, sizes, usable, parts, &share);
  if (!parts && !same_files_everywhere(world, *settings, sizes, usable, share)) return 1;

  std::string failed = check_shares(world, settings, &share);
  check_result& result = share.result;
  int next = 0;  // 1: a failure, 2: the records to name, 0: the report
  if (world.rank == 0) {
    if (failed.empty() && !result.ended_in_bad_line && !cut.empty()) failed = cut;
    if (failed.empty()) finish_result(*settings, &result);
    next = !failed.empty() ? 1 : records_to_name(*settings, result) ? 2 : 0;
    if (next == 1) write_error_text(failed);
  }
  MPI_Bcast(&next, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (next == 1) {
    MPI_Barrier(MPI_COMM_WORLD);
    return 1;
  }
  record_names names;
  if (next == 2 && !name_with_ranks(world, settings, &share, &names)) {
    MPI_Barrier(MPI_COMM_WORLD);
    return 1;
  }
  int status = 0;
  if (world.rank == 0) {
    const int found = result.problem.kind == problem_kind::none && result.same_records ? 0 : 2;
    status = write_report(*settings, result, names, found);
  }
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  MPI_Barrier(MPI_COMM_WORLD);
  return status;
}

}  // namespace

int check_with_ranks(check_settings* settings, bool parts, const run_failure& reading) {
  MPI_Init(nullptr, nullptr);
  rank_world world;
  MPI_Comm_rank(MPI_COMM_WORLD, &world.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &world.size);
  char host[MPI_MAX_PROCESSOR_NAME] = {};
  int host_length = 0;
  MPI_Get_processor_name(host, &host_length);
  world.host.assign(host, static_cast<std::size_t>(host_length));
  int status = reading.status;
  if (reading.status != 0) {
    any_failed(world, world.rank == 0 ? failure_text(reading) : "");
  } else if (settings->request != check_request::check) {
    // --help and --version: written once, and every rank ends with its status.
    if (world.rank == 0) status = write_requested_text(settings->request);
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  } else {
    status = check_stream(world, settings, parts);
  }
  MPI_Finalize();
  return status;
}
