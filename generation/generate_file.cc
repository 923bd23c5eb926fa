// generation/generate_file.cc: the output loop.
#include "generation/generate_file.h"

#include "generation/progress_marks.h"
#include "system/system_io.h"

namespace {

// Carries the output descriptor and the progress marks from one block's write to the next, as the
// context write_run_blocks hands back to write_block. Either thread of a run may use it, but their
// writes take turns, so it needs no lock of its own.
struct file_writing {
  int fd;
  progress_marks marks;
};

// A block's marks go out before its lines.
bool write_block(void* context, const record_block& block) {
  auto* const writing = static_cast<file_writing*>(context);
  mark_block(&writing->marks, block.first_record, block.record_count);
  return write_all(writing->fd, block.data, block.size);
}

}  // namespace

int generate_file(const run_settings& settings, run_failure* failure, const run_shape& shape) {
  // Everything that can run out of memory comes before the creation, so such a failure returns
  // with no file touched.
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
  file_writing writing = {fd, start_progress_marks()};
  bool written = write_run_blocks(run, {write_block, &writing, writing_threads::either});
  // close_file stands first so that && can't skip it after a failed write; a failed close also
  // makes the result 255.
  written = close_file(fd) && written;
  flush_marks(&writing.marks);
  return written ? 0 : 255;
}
