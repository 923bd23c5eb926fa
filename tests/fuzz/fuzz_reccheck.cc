// tests/fuzz/fuzz_reccheck.cc: coverage-guided fuzzing of reccheck's reader and checks with malformed input.
//
// An input is three bytes that choose the checks, where the input is split
// into two files and the size of the reads, then the bytes of the input.
// Every check is compared with a plain model: lines found by their LF, the
// record length from recgen's arguments or the first line (or lines 2 and
// 3 where they agree on another), the characters of the records, the bad
// lines skipped to the next line start (after NUL bytes, the first byte
// that is not NUL), the order of the right records, and the records of the
// command line from the plain model of the generator, with the lines and
// records that differ. The two files are one stream: a line may run on
// from the first into the second.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "checking/check_command_line.h"
#include "checking/check_run.h"
#include "checking/line_checksum.h"
#include "tests/reference_records.h"
#include "tests/test_support.h"

namespace {

struct command_case {
  std::vector<std::string> arguments;
  int record_length;
  std::vector<field_spec> fields;
  bool random_mode;
  int count;
};

const command_case commands[] = {
    {{"-l3", "5"}, 3, {}, false, 5},
    {{"-l3", "1:1", "2:2", "30"}, 3, {{0, 1}, {1, 2}}, false, 30},
    {{"-r", "-l3", "1:1", "2:2", "7"}, 3, {{0, 1}, {1, 2}}, true, 7},
    {{"-l1", "0"}, 1, {}, false, 0},
};

struct model_result {
  bool ended = false;           // no record length: nothing after the first line is read
  std::int64_t bad_lines = 0;   // the first is named by its file and line
  std::int64_t bad_file = 0;    // 0 or 1
  std::int64_t bad_record = 0;  // from 1 in its file
  bool cut_at_end = false;      // the only bad line is the last thing, a line the stream's end cut
  std::vector<std::string> lines;
  std::int64_t record_length = 0;
};

bool is_record_text(const std::string& text) {
  for (const char c : text) {
    if (c != '-' && (c < '0' || c > '9') && (c < 'A' || c > 'Z')) return false;
  }
  return true;
}

// The length of the line at `at` if it ends in CR LF within the longest
// record, else -1.
std::int64_t line_length_at(const std::string& text, std::size_t at) {
  const std::size_t lf = text.find('\n', at);
  if (lf == std::string::npos || lf == at || text[lf - 1] != '\r' || lf - at - 1 > 32767) return -1;
  return static_cast<std::int64_t>(lf - at - 1);
}

// Lines end at LF; each must be the record length of record characters
// and CR LF; a file must end at a line end. Without a known length, the
// first line gives it, unless lines 2 and 3 of its file agree on another.
model_result model_lines(const std::string parts[2], int known_length) {
  model_result model;
  std::int64_t length = known_length;
  bool blamed = false;
  // Without a known length, the first file that holds a byte gives it,
  // by its own lines.
  const int first = parts[0].empty() ? 1 : 0;
  const std::string& head = parts[first];
  if (length < 0 && !head.empty()) {
    length = line_length_at(head, 0);
    if (length < 0) {
      model.ended = true;
      model.bad_lines = 1;
      model.bad_file = first;
      model.bad_record = 1;
      return model;
    }
    const std::size_t second = static_cast<std::size_t>(length) + 2;
    const std::int64_t l2 = second < head.size() ? line_length_at(head, second) : -1;
    const std::int64_t l3 = l2 >= 0 ? line_length_at(head, second + static_cast<std::size_t>(l2) + 2) : -1;
    if (l2 >= 0 && l2 == l3 && l2 != length) {
      length = l2;
      blamed = true;
    }
  }
  if (length < 0) return model;  // no byte at all
  // One stream: a line may begin in the first file and end in the second,
  // and is counted in the one where it begins.
  const std::string text = parts[0] + parts[1];
  const std::size_t split = parts[0].size();
  std::int64_t records[2] = {0, 0};
  std::size_t lines_before_bad = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const int file = at < split ? 0 : 1;
    const std::int64_t record = ++records[file];
    const std::size_t lf = text.find('\n', at);
    const bool whole = lf != std::string::npos && lf > at && text[lf - 1] == '\r';
    if (!blamed && whole && static_cast<std::int64_t>(lf - at - 1) == length &&
        is_record_text(text.substr(at, lf - 1 - at))) {
      model.lines.push_back(text.substr(at, lf + 1 - at));
      at = lf + 1;
      continue;
    }
    blamed = false;
    if (model.bad_lines++ == 0) {
      model.bad_file = file;
      model.bad_record = record;
    }
    // A line the stream's end cuts: fewer bytes than a line, and no LF.
    const bool cut = text.size() - at < static_cast<std::size_t>(length) + 2 && lf == std::string::npos;
    model.cut_at_end = model.bad_lines == 1 && cut;
    lines_before_bad = model.lines.size();
    const std::size_t nul = text.find('\0', at);
    if (nul != std::string::npos && (lf == std::string::npos || nul < lf)) {
      at = text.find_first_not_of('\0', nul);
      if (at == std::string::npos) at = text.size();
    } else {
      at = lf == std::string::npos ? text.size() : lf + 1;
    }
  }
  model.record_length = length;
  model.cut_at_end = model.cut_at_end && model.lines.size() == lines_before_bad;
  return model;
}

[[noreturn]] void differs(const char* what) {
  std::fprintf(stderr, "reccheck differs from the model: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const temp_directory directory;
  static const std::string paths[2] = {directory.file("a"), directory.file("b")};
  const std::uint8_t mode = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t split = input.empty() ? 0 : data[1] % (input.size() + 1);
  const std::size_t reads[] = {1, 2, 3, 5, 8, 64, 4096};
  const std::size_t read_bytes = reads[data[2] % std::size(reads)];
  const std::string parts[2] = {input.substr(0, split), input.substr(split)};
  write_file(paths[0], parts[0]);
  write_file(paths[1], parts[1]);

  const bool order = (mode & 1) != 0;
  const bool with_command = (mode & 2) != 0;
  const bool exact = with_command && (mode & 4) != 0;
  const command_case& command = commands[(mode >> 3) % std::size(commands)];
  std::vector<std::string> arguments = {"reccheck"};
  if (order) arguments.push_back("-s");
  if (exact) arguments.push_back("-e");
  arguments.push_back(paths[0]);
  arguments.push_back(paths[1]);
  if (with_command) {
    arguments.push_back("--");
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());

  check_settings settings;
  run_failure failure;
  if (!read_check_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure)) std::abort();
  settings.read_bytes = read_bytes;
  check_result result;
  record_names names;
  const int status = check_input(&settings, &result, &names, &failure);
  field_list_release(&settings.recgen.fields);

  const model_result model = model_lines(parts, with_command ? command.record_length : -1);
  if (status == 1) differs("status 1");
  if (result.records != static_cast<std::int64_t>(model.lines.size())) differs("records");
  if (result.record_length != model.record_length) differs("record length");
  // The checksum of the right lines; the bytes of all that was read.
  line_checksum sum;
  for (const std::string& line : model.lines) add_line_hashes(line.data(), line.size(), 1, &sum);
  const std::int64_t bytes = model.ended ? 0 : static_cast<std::int64_t>(parts[0].size() + parts[1].size());
  if (result.bytes != bytes || !(result.checksum == sum)) differs("bytes or checksum");
  const bool bad = model.bad_lines > 0;
  if (result.ended_in_bad_line != model.ended) differs("an end without a record length");
  if (model.ended) {
    // The first line is named as the problem.
    const check_problem& problem = result.problem;
    const std::int64_t file = problem.place.file == paths[0] ? 0 : 1;
    if (problem.kind != problem_kind::bad_line || file != model.bad_file || problem.place.record != model.bad_record) {
      differs("place of the first line");
    }
  } else {
    if (result.bad_lines != model.bad_lines) differs("bad lines");
    if (bad) {
      const std::int64_t file = result.bad[0].place.file == paths[0] ? 0 : 1;
      if (file != model.bad_file || result.bad[0].place.record != model.bad_record) differs("place of the bad line");
    }
    if (result.problem.kind == problem_kind::bad_line) differs("a bad line as the first problem");
  }
  const bool sorted = std::is_sorted(model.lines.begin(), model.lines.end());
  if (order && result.sorted != sorted) differs("sorted");
  bool same = true;
  if (with_command) {
    const std::string expected =
        reference_records(command.record_length, command.fields, command.random_mode, 0, command.count);
    std::string got;
    for (const std::string& line : model.lines) got += line;
    if (exact) {
      same = !bad && got == expected;
    }
    {
      std::vector<std::string> want;
      for (std::size_t at = 0; at < expected.size(); at += static_cast<std::size_t>(command.record_length) + 2) {
        want.push_back(expected.substr(at, static_cast<std::size_t>(command.record_length) + 2));
      }
      std::vector<std::string> have = model.lines;
      std::sort(want.begin(), want.end());
      std::sort(have.begin(), have.end());
      if (!exact) same = !bad && have == want;
      const bool prefix = !got.empty() && got.size() < expected.size() && expected.compare(0, got.size(), got) == 0 &&
                          (!bad || model.cut_at_end);
      if (result.ends_early != prefix) differs("an early end");
      if (have != want && !prefix) {
        // The lines beyond the command line's of their text, and the records beyond the input's.
        std::map<std::string, std::int64_t> surplus;
        for (const std::string& line : have) ++surplus[line];
        for (const std::string& line : want) --surplus[line];
        std::int64_t foreign = 0;
        std::int64_t missing = 0;
        int foreign_texts = 0;
        std::map<std::string, std::int64_t> written;
        for (const std::string& line : want) ++written[line];
        const std::size_t line_length = static_cast<std::size_t>(command.record_length) + 2;
        // Missing: the records of a text written once, in runs of records
        // that follow each other; each other text by its first record.
        std::vector<std::int64_t> lone;
        std::vector<std::int64_t> firsts;
        std::map<std::string, bool> seen;
        for (std::size_t k = 0; k * line_length < expected.size(); ++k) {
          const std::string record = expected.substr(k * line_length, line_length);
          if (surplus[record] >= 0 || seen[record]) continue;
          seen[record] = true;
          (written[record] == 1 ? lone : firsts).push_back(static_cast<std::int64_t>(k));
        }
        std::vector<std::int64_t> items = firsts;
        for (std::size_t k = 0; k < lone.size(); ++k) {
          if (k == 0 || lone[k] != lone[k - 1] + 1) items.push_back(lone[k]);
        }
        for (const auto& [text, more] : surplus) {
          foreign += more > 0 ? more : 0;
          missing += more < 0 ? -more : 0;
          foreign_texts += more > 0 ? 1 : 0;
        }
        if (!names.named || !names.exact || names.foreign_lines != foreign || names.missing_records != missing ||
            names.foreign_named != std::min(foreign_texts, most_named) ||
            names.missing_named != std::min(static_cast<int>(items.size()), most_named)) {
          differs("records named");
        }
        for (int k = 0; k < names.foreign_named; ++k) {
          const named_text& named = names.foreign[k];
          const std::string text(names.texts.items + named.text, names.record_length);
          const std::string line = model.lines[static_cast<std::size_t>(named.record)];
          if (line.substr(0, names.record_length) != text ||
              surplus[line] != named.input_count - named.expected_count) {
            differs("a foreign line named");
          }
        }
        for (int k = 0; k < names.missing_named; ++k) {
          const named_text& named = names.missing[k];
          const std::string text(names.texts.items + named.text, names.record_length);
          const std::string record = expected.substr(static_cast<std::size_t>(named.record) * line_length, line_length);
          if (record.substr(0, names.record_length) != text ||
              surplus[record] != named.input_count - named.expected_count) {
            differs("a missing record named");
          }
        }
      }
    }
    if (result.same_records != same) differs("same records");
  }
  const bool passed = !bad && (!order || sorted) && same;
  if (status != (passed ? 0 : 2)) differs("status");
  return 0;
}
