// tests/fuzz/fuzz_recgen.cc: coverage-guided fuzzing of argument lists, end to end.
//
// The reader and the run hand their failures back, so one process takes
// input after input and keeps its coverage. An input is two bytes that choose the first record
// number, the draw kernel (the fastest, or any this build holds and the machine runs) and the block size, then the
// arguments, separated by NUL bytes.
// Every accepted run is checked byte for byte against the plain model.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "generation/generate_file.h"
#include "generation/record_buffer.h"
#include "tests/reference_records.h"
#include "tests/test_support.h"

namespace {

constexpr std::size_t max_arguments = 512;
constexpr std::int64_t max_bytes_per_run = 200000;

std::vector<field_spec> fields_of(const field_list& list) {
  std::vector<field_spec> fields;
  for (const field_node* node = list.head; node != nullptr; node = node->next) fields.push_back(*node->field);
  return fields;
}

// Runs as root: no input may name a file outside the fuzzing directory, so
// a name with "/" or ".." is replaced and every name is put inside it.
std::string contained_path(const std::string& path) {
  static const temp_directory directory;  // removed when the fuzzer exits normally
  if (path.find('/') != std::string::npos || path.find("..") != std::string::npos) return directory.file("fuzz.dat");
  return directory.file(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int64_t firsts[] = {0, 1, 995, 99995, 999999990, 2147483000};
  const std::int64_t blocks[] = {1, 40, 1000, 2400, 24000, block_target_bytes};
  const std::int64_t first = firsts[data[0] % std::size(firsts)];
  const std::int64_t block = blocks[data[1] % std::size(blocks)];
  const std::size_t kernel_pick = (data[0] / std::size(firsts)) % (built_kernel_count + 1);
  std::optional<draw_kernel> kernel;  // none: the fastest
  if (kernel_pick < built_kernel_count && can_run(built_kernels[kernel_pick])) kernel = built_kernels[kernel_pick];

  std::vector<std::string> arguments = {"recgen"};
  std::string current;
  for (std::size_t i = 2; i < size && arguments.size() < max_arguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 2 && arguments.size() < max_arguments) arguments.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());

  run_settings settings;
  run_failure failure;
  if (!read_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure)) {
    if (failure.status != 1 && failure.status != 2) std::abort();
    field_list_release(&settings.fields);
    return 0;
  }

  // Keep each run inside the directory and short.
  const std::string path = contained_path(settings.output_path);
  settings.output_path = path.c_str();
  const std::int64_t most = std::max<std::int64_t>(1, max_bytes_per_run / (settings.record_length + 2));
  settings.record_count = static_cast<std::int32_t>(std::min<std::int64_t>(settings.record_count, most));

  const int status = generate_file(settings, &failure, {first, block, kernel});
  if (status == 0) {
    const std::string expected = reference_records(settings.record_length, fields_of(settings.fields),
                                                   settings.random_mode, first, settings.record_count);
    if (read_file(path) != expected) {
      std::fprintf(stderr, "the file differs from the model\n");
      std::abort();
    }
  } else if (status != 1) {  // 1: a name the system refuses, such as "" or "."
    std::abort();
  }
  unlink(path.c_str());
  field_list_release(&settings.fields);
  return 0;
}
