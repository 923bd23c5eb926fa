// many_readers/parts_to_write.cc: with --parts, the list of the parts to write again, each with the host that read it
// and its first problem.
#include "many_readers/parts_to_write.h"

#include <cstdint>
#include <string>
#include <vector>

#include "checking/sorted_place.h"
#include "many_readers/range_checks.h"
#include "ranks/wire.h"

namespace {

// What a rank tells rank 0 of its part.
struct part_note {
  std::string host;
  std::int64_t at = -1;  // the first problem's record in the stream, -1: none known
  std::string what;      // "": no problem
  bool unreadable = false;
  std::string message;  // why it could not be read, as reccheck-mpi says it
};

std::string pack_note(const ranks& world, const rank_share& share) {
  wire_writer mine;
  put_text(&mine, world.host);
  put_value(&mine, share.own_problem_at);
  put_text(&mine, share.own_problem);
  put_bool(&mine, share.unreadable);
  put_text(&mine, share.unreadable_message);
  return mine.bytes;
}

bool unpack_note(const std::string& bytes, part_note* note) {
  wire_reader reader = read_wire(bytes);
  take_text(&reader, &note->host);
  note->at = take_value<std::int64_t>(&reader);
  take_text(&reader, &note->what);
  note->unreadable = take_bool(&reader);
  take_text(&reader, &note->message);
  return read_to_end(reader);
}

int part_of_file(const check_settings& settings, int parts, const char* file) {
  for (int r = 0; r < parts && r < settings.file_count; ++r) {
    if (settings.files[static_cast<std::size_t>(r)] == file) return r;
  }
  return -1;
}

// Keeps in notes[part] the first problem in the stream's order.
void note_at(std::vector<part_note>* notes, int part, std::int64_t at, const std::string& what) {
  if (part < 0) return;
  part_note& note = (*notes)[static_cast<std::size_t>(part)];
  if (note.what.empty() || (at >= 0 && (note.at < 0 || at < note.at))) {
    note.at = at;
    note.what = what;
  }
}

// The lines and records that only all the parts together show. Returns
// true when some of them name no part.
bool note_named_records(const check_settings& settings, int parts, const check_result& result,
                        const record_names& names, std::vector<part_note>* notes) {
  // A line too many is in its part where its text is written once at
  // most: a foreign line, or the later copy of a doubled one. Of a text
  // written more often, any copy may be the one too many.
  bool unplaced = names.missing_named < names.missing_records || names.foreign_named < names.foreign_lines;
  for (int k = 0; k < names.foreign_named; ++k) {
    const named_text& named = names.foreign[k];
    if (named.expected_count > 1) {
      unplaced = true;
      continue;
    }
    note_at(notes, part_of_file(settings, parts, named.place.file), named.record,
            "record " + std::to_string(named.place.record) + " (byte " + std::to_string(named.place.byte) +
                (named.expected_count == 0 ? "): a line the command line does not write"
                                           : "): a second copy of a record the command line writes once"));
  }
  missing_places places;
  find_missing_places(settings, result, names, &places);
  for (int k = 0; k < names.missing_named; ++k) {
    const sorted_place& sorted = places.places[k];
    const int part = sorted.found ? part_of_file(settings, parts, sorted.place.file) : -1;
    if (part < 0) {
      unplaced = true;
      continue;
    }
    const std::string what = "record " + std::to_string(names.missing[k].record + 1) + " of the command line missing";
    const bool at_edge = !sorted.after_last && sorted.place.record == 1 && part > 0;
    note_at(notes, part, -1, what + (at_edge ? ", its sorted place at this part's start" : ", its sorted place here"));
    if (at_edge) note_at(notes, part - 1, -1, what + ", its sorted place at this part's end");
  }
  return unplaced;
}

}  // namespace

void name_parts_to_write_again(const rank_run& run, const check_settings& settings, const rank_share& share,
                               const check_result* result, const record_names* names, parts_listed* listed) {
  const ranks& world = *run.world;
  const std::string mine = pack_note(world, share);
  if (world.rank != 0) {
    send_bytes(world, 0, mine);
    wait_for_every_rank(world);
    return;
  }
  std::vector<part_note> notes(static_cast<std::size_t>(world.count));
  for (int r = 0; r < world.count; ++r) {
    part_note note;
    if (unpack_note(r == 0 ? mine : receive_bytes(world, r), &note)) notes[static_cast<std::size_t>(r)] = note;
  }
  std::string text;
  for (const part_note& note : notes) text += note.message;
  if (result != nullptr) {
    if (result->problem.kind != problem_kind::none) {
      note_at(&notes, part_of_file(settings, world.count, result->problem.place.file), result->problem.stream_record,
              problem_words(result->problem));
    }
    for (int i = 0; i < result->bad_named; ++i) {
      note_at(&notes, part_of_file(settings, world.count, result->bad[i].place.file), result->bad[i].stream_record,
              bad_line_words(result->bad[i]));
    }
  }
  const bool unplaced = names != nullptr && result != nullptr && names->named &&
                        note_named_records(settings, world.count, *result, *names, &notes);
  *listed = parts_listed{};
  for (int r = 0; r < world.count; ++r) {
    const part_note& note = notes[static_cast<std::size_t>(r)];
    if (!note.unreadable) ++listed->checked;
    if (note.what.empty()) continue;
    listed->to_write.push_back(r);
    text += own_message(run, "to write again: " + std::string(settings.files[static_cast<std::size_t>(r)]) +
                                 " (read on host " + note.host + "): " + note.what);
  }
  if (unplaced) {
    text += own_message(run,
                        "some records name no part: where a record missing (or a line too many of a text written "
                        "more than once) belongs is not known (with -s in a sorted input, for the first " +
                            std::to_string(most_named) + " missing); check with -e to name every part that holds one");
  }
  if (!settings.quiet) write_errors(world, text);  // -q: the status alone
  wait_for_every_rank(world);
}
