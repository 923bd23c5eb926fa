// generation/generate_file.cc: the output loop.
#include "generation/generate_file.h"

#include "generation/progress_marks.h"
#include "generation/system_io.h"

namespace {

bool write_records(generation_run* run, int fd, progress_marks* marks) {
  for (;;) {
    const record_block block = next_block(run);
    if (block.record_count == 0) return true;
    mark_block(marks, block.first_record, block.record_count);
    if (!write_all(fd, block.data, block.size)) return false;
  }
}

}  // namespace

int generate_file(const run_settings& settings, run_failure* failure, const run_shape& shape) {
  generation_run run;
  if (!prepare_run(settings, &run, failure, shape)) return failure->status;

  int error = 0;
  const int fd = create_output_file(settings.output_path, &error);
  if (fd < 0) {
    failed(failure, 1, "I can't create output file: %s: %s\n", settings.output_path, system_error_text(error));
    return failure->status;
  }

  return write_prepared_run(&run, fd);
}

int write_prepared_run(generation_run* run, int fd) {
  progress_marks marks = start_progress_marks();
  bool written = write_records(run, fd, &marks);
  written = close_file(fd) && written;
  flush_marks(&marks);
  return written ? 0 : 255;
}
