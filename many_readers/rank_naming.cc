// many_readers/rank_naming.cc: the records named as reccheck names them, by ranks: the buckets chosen at rank 0, every
// rank's texts in them collected and merged there, the lines beyond a text's count found and the texts of the lines
// named fetched by the ranks that read them.
#include "many_readers/rank_naming.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "checking/check_run.h"
#include "many_readers/result_packing.h"
#include "ranks/wire.h"

namespace {

// A rank's collection on the wire for rank 0: the buckets it gave up,
// then its texts.
std::string pack_collection(const name_collection& collection) {
  std::vector<std::uint32_t> given_up;
  for (std::size_t bucket = 0; bucket < bucket_count; ++bucket) {
    if (collection.chosen[bucket] == 2) given_up.push_back(static_cast<std::uint32_t>(bucket));
  }
  wire_writer writer;
  put_items(&writer, given_up.data(), given_up.size());
  put_items(&writer, collection.texts.items, collection.count);
  return writer.bytes;
}

// What pack_collection wrote, read back (unpack_collection: false for
// bytes it did not write).
struct packed_collection {
  std::vector<std::uint32_t> given_up;
  std::vector<text_entry> texts;  // sorted by hash, one a text
};

bool unpack_collection(const std::string& bytes, packed_collection* packed) {
  wire_reader reader = read_wire(bytes);
  take_items(&reader, &packed->given_up);
  take_items(&reader, &packed->texts);
  if (!read_to_end(reader)) return false;
  for (const std::uint32_t bucket : packed->given_up) {
    if (bucket >= bucket_count) return false;
  }
  for (std::size_t i = 1; i < packed->texts.size(); ++i) {
    if (packed->texts[i - 1].hash >= packed->texts[i].hash) return false;
  }
  return true;
}

// Adds the ranks' collections to rank 0's: texts merge by their counts
// whatever their order, and a bucket given up anywhere is given up, so
// that the buckets kept are those that one reader of the whole stream
// keeps.
void merge_ranks_collections(name_collection* all, const std::vector<packed_collection>& later) {
  for (const packed_collection& rank : later) {
    for (const std::uint32_t bucket : rank.given_up) give_up_bucket(all, bucket);
  }
  for (const packed_collection& rank : later) add_texts(all, rank.texts.data(), rank.texts.size());
  compact_texts(all);
}

// At a rank other than 0: its texts in the buckets chosen, in a table of
// the room that its lines and records need in those buckets, as rank 0
// keeps room for the whole stream's (so that the ranks of one process
// take about one table in all). Where they do not fit, the range is
// collected again with the room rank 0 has, whose buckets given up rank 0
// gives up too. False, with the message in *failure, when it cannot be
// read or no memory can be had.
bool collect_own_entries(const check_settings& settings, const rank_share& share, name_collection* collection,
                         run_failure* failure) {
  std::int64_t first_expected = 0;
  std::int64_t end_expected = 0;
  expected_part(settings, share.range, share.record_length, &first_expected, &end_expected);
  std::size_t taken = 0;
  for (const std::uint8_t state : collection->chosen) taken += state == 1 ? 1 : 0;
  heap_array<std::uint8_t> chosen;
  if (!allocate(&chosen, bucket_count)) return failed_for_memory(failure, memory_message);
  std::memcpy(chosen.items, collection->chosen.items, bucket_count);
  std::size_t room = texts_room(share.own_end - share.own_first, end_expected - first_expected, taken);
  for (;;) {
    if (!allocate(&collection->texts, room)) return failed_for_memory(failure, memory_message);
    if (!share.checks && !share.unreadable) return true;
    // A part left out still stands for the command line's records of its range.
    const int collected =
        share.checks ? collect_entries(settings, share.range, share.record_length, collection, failure)
                     : collect_expected_entries(settings, share.range, share.record_length, collection, failure);
    if (collected != 0) return false;
    if (!gave_up_any(*collection) || room == most_texts) return true;
    // More texts than the room: again, with all of it.
    std::memcpy(collection->chosen.items, chosen.items, bucket_count);
    room = most_texts;
  }
}

// At rank 0, for each text whose line to name must be found: the rank
// whose range holds it (the ranks' counts of the text, added in rank
// order, pass the command line's count there) and which of the text's
// lines there it is. The first line of a range is known already, in *found.
void share_line_requests(const name_collection& all, const std::vector<packed_collection>& later,
                         std::vector<std::vector<line_request>>* requests, std::vector<found_line>* found) {
  const auto lines_of = [](const std::vector<text_entry>& texts, std::uint64_t hash) -> const text_entry* {
    const auto at = std::lower_bound(texts.begin(), texts.end(), hash,
                                     [](const text_entry& text, std::uint64_t key) { return text.hash < key; });
    return at != texts.end() && at->hash == hash ? &*at : nullptr;
  };
  requests->assign(later.size() + 1, {});
  std::vector<const text_entry*> of_ranks(later.size() + 1, nullptr);
  for (std::size_t i = 0; i < all.count; ++i) {
    const text_entry& text = all.texts[i];
    if (!has_excess_to_find(text)) continue;
    std::int64_t own = text.input_count;  // rank 0's: the others' taken away
    for (std::size_t r = 0; r < later.size(); ++r) {
      of_ranks[r + 1] = lines_of(later[r].texts, text.hash);
      if (of_ranks[r + 1] != nullptr) own -= of_ranks[r + 1]->input_count;
    }
    std::int64_t wanted = static_cast<std::int64_t>(text.expected_count) + 1;
    for (std::size_t r = 0; r <= later.size(); ++r) {
      const std::int64_t here = r == 0 ? own : (of_ranks[r] == nullptr ? 0 : of_ranks[r]->input_count);
      if (wanted > here) {
        wanted -= here;
        continue;
      }
      if (wanted == 1) {
        found->push_back({text.hash, r == 0 ? text.input_first : of_ranks[r]->input_first});
      } else {
        (*requests)[r].push_back({text.hash, wanted});
      }
      break;
    }
  }
}

// Every rank finds the lines that rank 0 asks of its range, and rank 0
// names them with those it knew. False after a failure written; at rank 0
// the words for bytes sent that cannot be read in *failed.
bool locate_with_ranks(const ranks& world, const check_settings& settings, const rank_share& share,
                       const name_collection& all, const std::vector<packed_collection>& later, record_names* names,
                       std::string* failed) {
  const bool root = world.rank == 0;
  std::vector<found_line> found;
  std::vector<line_request> mine;
  bool ok = true;
  if (root) {
    std::vector<std::vector<line_request>> requests;
    share_line_requests(all, later, &requests, &found);
    for (int r = 1; r < world.count; ++r) {
      const std::vector<line_request>& of = requests[static_cast<std::size_t>(r)];
      wire_writer writer;
      put_items(&writer, of.data(), of.size());
      send_bytes(world, r, writer.bytes);
    }
    mine = std::move(requests[0]);
  } else {
    const std::string bytes = receive_bytes(world, 0);
    wire_reader reader = read_wire(bytes);
    take_items(&reader, &mine);
    ok = read_to_end(reader);
  }
  found_line own[most_named];
  int own_count = 0;
  run_failure failure;
  std::string unread = ok ? "" : "reccheck-mpi: rank 0 sent lines to find that cannot be read\n";
  if (unread.empty() && share.checks &&
      locate_lines(settings, share.range, share.record_length, mine.data(), mine.size(), own, &own_count, &failure) !=
          0) {
    unread = failure_text(failure);
  }
  if (any_failed(world, unread)) return false;
  if (!root) {
    wire_writer writer;
    put_items(&writer, own, static_cast<std::size_t>(own_count));
    send_bytes(world, 0, writer.bytes);
    return true;
  }
  found.insert(found.end(), own, own + own_count);
  for (int r = 1; r < world.count; ++r) {
    std::vector<found_line> theirs;
    const std::string bytes = receive_bytes(world, r);
    wire_reader reader = read_wire(bytes);
    take_items(&reader, &theirs);
    if (!read_to_end(reader) || theirs.size() > most_named) {
      *failed = "reccheck-mpi: a rank sent lines that cannot be read\n";
      continue;
    }
    found.insert(found.end(), theirs.begin(), theirs.end());
  }
  name_found_lines(all, found.data(), found.size(), names);
  return true;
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
  if (root && share->unreadable &&
      collect_expected_entries(*settings, share->range, share->record_length, &collection, &failure) != 0) {
    failed = failure_text(failure);
  }
  if (any_failed(world, failed)) return false;
  std::vector<packed_collection> later;  // at rank 0, the others' collections
  bool needs_lines = false;
  if (!root) {
    send_bytes(world, 0, pack_collection(collection));
    collection = name_collection{};
  } else {
    later.resize(static_cast<std::size_t>(world.count - 1));
    for (int r = 1; r < world.count; ++r) {
      ok = unpack_collection(receive_bytes(world, r), &later[static_cast<std::size_t>(r - 1)]) && ok;
    }
    if (!ok) failed = "reccheck-mpi: a rank sent entries that cannot be read\n";
    merge_ranks_collections(&collection, later);
    ok = match_entries(&collection, share->result, share->record_length, names, &needs_lines);
    if (failed.empty() && !ok) failed = memory_message;
  }
  if (any_failed(world, failed)) return false;
  // The line beyond the command line's count of a text may lie in any
  // range, after any count of its lines there: each rank finds those of
  // its own.
  broadcast_value(world, 0, &needs_lines);
  if (needs_lines &&
      (!locate_with_ranks(world, *settings, *share, collection, later, names, &failed) || any_failed(world, failed))) {
    return false;
  }
  later = {};
  collection = name_collection{};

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
