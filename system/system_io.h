// system/system_io.h: the few system calls the tool makes, in one place.
// The build takes system_io_posix.cc or system_io_windows.cc; what they
// promise is the same on both, down to the bytes written.
#ifndef RECGEN_SYSTEM_SYSTEM_IO_H_
#define RECGEN_SYSTEM_SYSTEM_IO_H_

#include <cstddef>
#include <cstdint>

#include "command_line/run_failure.h"

// Makes a reader of standard output that goes away, and a file-size limit,
// fail the write concerned instead of killing the process. (Windows has
// neither signal: such writes fail there by themselves.)
void ignore_broken_pipe_and_file_size_signals();

// Puts the arguments as the user typed them in *argc and *argv, in the form
// create_output_file takes. On POSIX systems that is argv itself. On
// Windows argv holds the ANSI code page's copy, which loses every character
// outside it: the arguments are taken from the wide command line instead,
// in UTF-8, and kept for the whole run.
void use_arguments_as_typed(int* argc, char*** argv);

// True when fd is a terminal (on Windows, a console).
bool is_terminal(int fd);

// True when fd reads a file that can be opened and read again from its
// start: not a pipe, a terminal or a device (on Windows, a disk file).
bool is_regular_file(int fd);

// The size of the file fd reads, or -1 when it is not a regular file.
std::int64_t regular_file_size(int fd);

// What tells one open file from another, and from the same file changed:
// its kind, device and inode (on Windows, volume serial number and file
// index), size, and the time its inode last changed (st_ctim, to the
// nanosecond; on Windows the change time, to 100 ns). The change time,
// not the modification time, since no program can set it: a copy made
// with `cp -p` or `rsync -t`, or a file given an old time with `touch`,
// still shows a time of its own. Two descriptors read the same file on
// this machine when their kind, device and inode agree.
enum class file_kind : std::uint8_t { regular, directory, character_device, fifo_or_socket, other };
struct file_identity {
  file_kind kind = file_kind::other;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t changed_nanoseconds = 0;
};

// The identity of the file fd reads or writes. False, with the error number
// in *error, when the system cannot tell it.
bool identify_file(int fd, file_identity* identity, int* error);

// The identity of the file that `path` names, found without opening it
// (a FIFO stays unopened; on Windows the file is opened for no access).
// False, with the error number in *error, when nothing is there or the
// system cannot tell.
bool identify_path(const char* path, file_identity* identity, int* error);

// True when `error`, from open_input_file or identify_path, says that
// there is no file at the path.
bool is_missing_file_error(int error);

// True when a and b are the same file of this machine.
inline bool same_file(const file_identity& a, const file_identity& b) {
  return a.kind == b.kind && a.device == b.device && a.inode == b.inode;
}

// A thread started by start_thread, to be joined.
struct started_thread {
  void* handle = nullptr;
};

// Starts body(context) on a new thread with a stack of at least
// `stack_bytes` (the system's least where that is more). False where no
// thread can be had (no memory, a limit): no exception is thrown, since
// throwing one may itself fail then.
bool start_thread(void (*body)(void*), void* context, std::size_t stack_bytes, started_thread* thread);

// Waits for the thread to end.
void join_thread(started_thread* thread);

// The count of processors this process may really use, at least 1: those
// its affinity mask lets it run on, and no more than the CPU quota of its
// cgroup and their ancestors allows (rounded down). On Windows, the
// process's affinity mask.
int usable_processor_count();

// The count of processors of the machine, within the same quota: what all
// of the processes of one job on it share.
int machine_processor_count();

// Moves the read position of a regular file to `offset` bytes from its
// start. False when the system refuses.
bool seek_input(int fd, std::int64_t offset);

// Creates (or empties) `path` for writing, with mode 0666 less the umask
// (on Windows, path is UTF-8 and the file is written in binary, byte for
// byte). Returns a descriptor above those of standard input, output and
// error, or -1 with the error number (on Windows GetLastError's) in *error;
// a failure changes nothing on the disk.
int create_output_file(const char* path, int* error);

// Opens `path` for writing as it is, with `may_create` creating it (mode
// 0666 less the umask) where it is missing, and tells in *created whether
// it did: the file's bytes stay until the caller changes them. The
// descriptor and the failure are as create_output_file's.
int open_output_file_as_it_is(const char* path, bool may_create, bool* created, int* error);

// Writes all of data[0, size) at byte `offset` of the regular file fd,
// going on after short writes, and adds the bytes written to *written.
// False once a write fails, with its error number in *error.
bool write_all_at(int fd, std::int64_t offset, const char* data, std::size_t size, std::int64_t* written, int* error);

// Has the system store what was written to fd. False, with the error
// number in *error, when it reports a failure.
bool sync_file(int fd, int* error);

// Cuts or extends the regular file fd to `size` bytes. False, with the
// error number in *error, when the system refuses.
bool set_file_size(int fd, std::int64_t size, int* error);

// Removes the file at `path`; false when it could not.
bool remove_file(const char* path);

// Writes all of data[0, size), going on after short writes, with no change
// of line ends. False once a write fails, with its error number (on
// Windows GetLastError's) in *error. On Windows a console shows UTF-8 text
// as its characters.
bool write_all(int fd, const char* data, std::size_t size, int* error);
bool write_all(int fd, const char* data, std::size_t size);  // the same, for a caller that needs no reason

// Opens `path` for reading. Returns a descriptor, or -1 with the error
// number in *error.
int open_input_file(const char* path, int* error);

// Standard input, made ready for reading bytes as they are.
int open_standard_input();

// Reads at most `size` bytes into `data`, again when interrupted. Returns
// the count read, 0 at the end of the input, or -1 with the error number in
// *error.
std::int64_t read_some(int fd, char* data, std::size_t size, int* error);

// Closes fd; false when the close reports a failure.
bool close_file(int fd);

// The system's text for an error number.
const char* system_error_text(int error);

// Writes the failure's message to standard error (or to fd) with its
// argument and detail in place, in plain writes: no formatting, no memory.
void write_failure(const run_failure& failure);
void write_failure(int fd, const run_failure& failure);

#endif  // RECGEN_SYSTEM_SYSTEM_IO_H_
