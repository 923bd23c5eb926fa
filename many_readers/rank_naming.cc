// many_readers/rank_naming.cc: the records named as reccheck names them, by ranks: the buckets chosen at rank 0, every
// rank's entries in them collected and merged there, and the texts of the lines named fetched by the ranks that read
// them.
#include "many_readers/rank_naming.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "checking/check_run.h"
#include "many_readers/result_packing.h"
#include "ranks/wire.h"

namespace {

// A rank's collection on the wire for rank 0: the buckets it gave up,
// its entries of each side, and its count of lines in the buckets whose
// tallies agree.
std::string pack_collection(const name_collection& collection) {
  std::vector<std::uint32_t> given_up;
  for (std::size_t bucket = 0; bucket < bucket_count; ++bucket) {
    if (collection.chosen[bucket] == 2) given_up.push_back(static_cast<std::uint32_t>(bucket));
  }
  wire_writer writer;
  put_items(&writer, given_up.data(), given_up.size());
  put_items(&writer, collection.input.items, collection.input_count);
  put_items(&writer, collection.expected.items, collection.expected_count);
  put_value(&writer, collection.quiet_lines);
  return writer.bytes;
}

// What pack_collection wrote, read back (unpack_collection: false for
// bytes it did not write).
struct packed_collection {
  std::vector<std::uint32_t> given_up;
  std::vector<line_entry> input;
  std::vector<line_entry> expected;
  std::int64_t quiet_lines = 0;
};

bool unpack_collection(const std::string& bytes, packed_collection* packed) {
  wire_reader reader = read_wire(bytes);
  take_items(&reader, &packed->given_up);
  take_items(&reader, &packed->input);
  take_items(&reader, &packed->expected);
  packed->quiet_lines = take_value<std::int64_t>(&reader);
  if (!read_to_end(reader)) return false;
  for (const std::uint32_t bucket : packed->given_up) {
    if (bucket >= bucket_count) return false;
  }
  return true;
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
    all->quiet_lines += rank.quiet_lines;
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

}  // namespace

bool name_with_ranks(const ranks& world, check_settings* settings, rank_share* share, record_names* names) {
  // The whole stream's tallies at rank 0: every rank's, added (a tally is
  // one word, and those of ranges add up to their union's).
  sum_at_root(world, share->result.tallies.items, bucket_count);
  const bool root = world.rank == 0;
  name_collection collection;
  bool ok = root ? choose_buckets(share->result, &collection) : allocate(&collection.chosen, bucket_count);
  if (any_failed(world, !ok ? memory_message : "")) return false;
  broadcast(world, 0, collection.chosen.items, bucket_count);
  run_failure failure;
  std::string failed;
  if (!root && !collect_own_entries(*settings, *share, &collection, &failure)) failed = failure_text(failure);
  if (root && share->checks &&
      collect_entries(*settings, share->range, share->record_length, &collection, &failure) != 0) {
    failed = failure_text(failure);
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
    if (failed.empty() && !ok) failed = memory_message;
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
  }
  return !any_failed(world, failed);
}
