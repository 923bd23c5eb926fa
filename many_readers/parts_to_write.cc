// many_readers/parts_to_write.cc: with --parts, the list of the parts to write again, each with the host that read it
// and its first problem.
#include "many_readers/parts_to_write.h"

#include <cstdint>
#include <string>
#include <vector>

#include "many_readers/range_checks.h"
#include "ranges/part_ranges.h"
#include "ranks/wire.h"

void name_parts_to_write_again(const rank_run& run, const check_settings& settings, const std::string& own,
                               std::int64_t own_at, const check_result* result, const record_names* names) {
  const ranks& world = *run.world;
  wire_writer mine;
  put_text(&mine, world.host);
  put_value(&mine, own_at);
  put_text(&mine, own);
  if (world.rank != 0) {
    send_bytes(world, 0, mine.bytes);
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
    const std::string bytes = r == 0 ? mine.bytes : receive_bytes(world, r);
    wire_reader reader = read_wire(bytes);
    part_note note;
    take_text(&reader, &note.host);
    note.at = take_value<std::int64_t>(&reader);
    take_text(&reader, &note.what);
    if (read_to_end(reader)) notes[static_cast<std::size_t>(r)] = note;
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
  if (!settings.quiet) write_errors(world, text);  // -q: the status alone
  wait_for_every_rank(world);
}
