// system/system_io_windows.cc: Windows versions of the tool's system calls.
//
// Every write goes straight to WriteFile on the descriptor's handle, so the
// C runtime's text mode never turns LF into CR LF: the data file, the marks
// and the messages have the same bytes as on POSIX systems. Descriptors are
// the C runtime's, as the callers expect; 0 to 2 are the standard ones.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "system/system_io.h"

namespace {

constexpr int first_free_descriptor = 3;  // above standard input, output and error

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Opens the null device on each of descriptors 0 to 2 that the C runtime
// holds closed, so that the data file can take none of them: the marks
// must never land in it. Whether this succeeds is checked on the file's own
// descriptor.
void occupy_standard_descriptors() {
  for (;;) {
    const int fd = _open("NUL", _O_RDWR | _O_BINARY);
    if (fd < 0) return;
    if (fd >= first_free_descriptor) {
      _close(fd);
      return;
    }
  }
}

// A standard handle that was closed before the start keeps its old value,
// and a new handle may be given that value: a write to that standard
// stream would then land in the file. Such a handle is swapped for a copy
// with another value, and the standard stream's writes go on failing.
HANDLE away_from_standard_handles(HANDLE file) {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  bool taken = false;
  for (int fd = 0; fd < first_free_descriptor; ++fd) {
    taken = taken || handle_of(fd) == file || GetStdHandle(streams[fd]) == file;
  }
  if (!taken) return file;
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, file, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) copy = INVALID_HANDLE_VALUE;
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return copy;
}

// `text` (UTF-8, or the ANSI code page's where it is not valid UTF-8) as a
// wide string from the heap, or none.
wchar_t* wide_text(const char* text) {
  UINT code_page = CP_UTF8;
  int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (size == 0) {
    code_page = CP_ACP;
    size = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
  }
  auto* wide = static_cast<wchar_t*>(std::calloc(static_cast<std::size_t>(size > 0 ? size : 1), sizeof(wchar_t)));
  if (wide != nullptr && MultiByteToWideChar(code_page, 0, text, -1, wide, size) == 0) wide[0] = L'\0';
  return wide;
}

bool write_file(HANDLE handle, const char* data, std::size_t size) {
  constexpr std::size_t largest_write = std::size_t{1} << 30;  // WriteFile takes 32-bit sizes
  while (size > 0) {
    DWORD written = 0;
    const auto part = static_cast<DWORD>(size < largest_write ? size : largest_write);
    if (!WriteFile(handle, data, part, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);  // no byte taken, and no reason given
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// A console takes characters, not bytes: UTF-8 text goes out as UTF-16,
// in parts that end where a character ends. Text that is not UTF-8 goes
// out as bytes.
bool write_console(HANDLE console, const char* data, std::size_t size) {
  constexpr std::size_t part_bytes = 1024;
  wchar_t wide[part_bytes];
  while (size > 0) {
    std::size_t part = size < part_bytes ? size : part_bytes;
    while (part < size && part > 1 && (static_cast<unsigned char>(data[part]) & 0xC0) == 0x80) --part;
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, static_cast<int>(part), wide, part_bytes);
    if (length == 0) return write_file(console, data, size);
    DWORD written = 0;
    for (int at = 0; at < length; at += static_cast<int>(written)) {
      if (!WriteConsoleW(console, wide + at, static_cast<DWORD>(length - at), &written, nullptr)) return false;
      if (written == 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
      }
    }
    data += part;
    size -= part;
  }
  return true;
}

}  // namespace

void ignore_broken_pipe_and_file_size_signals() {}

void use_arguments_as_typed(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  auto* arguments = static_cast<char**>(std::calloc(static_cast<std::size_t>(count) + 1, sizeof(char*)));
  bool converted = arguments != nullptr;
  for (int i = 0; converted && i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    arguments[i] = size > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(size))) : nullptr;
    converted = arguments[i] != nullptr &&
                WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arguments[i], size, nullptr, nullptr) == size;
  }
  LocalFree(wide);
  if (!converted) return;  // the ANSI copy is better than none
  *argc = count;
  *argv = arguments;
}

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

bool is_regular_file(int fd) { return GetFileType(handle_of(fd)) == FILE_TYPE_DISK; }

std::int64_t regular_file_size(int fd) {
  LARGE_INTEGER size{};
  if (!is_regular_file(fd) || !GetFileSizeEx(handle_of(fd), &size)) return -1;
  return size.QuadPart;
}

bool identify_file(int fd, file_identity* identity, int* error) {
  const HANDLE handle = handle_of(fd);
  const DWORD type = GetFileType(handle);
  *identity = file_identity{};
  if (type == FILE_TYPE_CHAR) {
    identity->kind = file_kind::character_device;
    return true;
  }
  if (type == FILE_TYPE_PIPE) {
    identity->kind = file_kind::fifo_or_socket;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  identity->kind =
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory : file_kind::regular;
  identity->device = information.dwVolumeSerialNumber;
  identity->inode = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  identity->size =
      static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow);
  // The change time where the file system keeps one (NTFS does; FAT
  // reports none), else the time of the last write.
  FILE_BASIC_INFO basic{};
  std::int64_t ticks = 0;
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) ticks = basic.ChangeTime.QuadPart;
  if (ticks == 0) {
    ticks = static_cast<std::int64_t>((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                      information.ftLastWriteTime.dwLowDateTime);
  }
  // Counted from 1970, as on POSIX: in 100 ns ticks from 1601, times 100
  // would overflow.
  constexpr std::int64_t ticks_from_1601_to_1970 = 116444736000000000;
  identity->changed_nanoseconds = (ticks - ticks_from_1601_to_1970) * 100;
  return true;
}

bool identify_path(const char* path, file_identity* identity, int* error) {
  wchar_t* wide_path = wide_text(path);
  if (wide_path == nullptr) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  // No access asked: only the file's attributes are read.
  const HANDLE file = CreateFileW(wide_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  std::free(wide_path);
  if (file == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    *error = ERROR_TOO_MANY_OPEN_FILES;
    CloseHandle(file);
    return false;
  }
  const bool identified = identify_file(fd, identity, error);
  _close(fd);
  return identified;
}

bool is_missing_file_error(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

namespace {

struct thread_start {
  void (*body)(void*);
  void* context;
};

DWORD WINAPI run_thread(void* start) {
  const thread_start what = *static_cast<thread_start*>(start);
  delete static_cast<thread_start*>(start);
  what.body(what.context);
  return 0;
}

}  // namespace

bool start_thread(void (*body)(void*), void* context, std::size_t stack_bytes, started_thread* thread) {
  auto* start = new (std::nothrow) thread_start{body, context};
  if (start == nullptr) return false;
  const HANDLE handle =
      CreateThread(nullptr, stack_bytes, run_thread, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) {
    delete start;
    return false;
  }
  thread->handle = handle;
  return true;
}

void join_thread(started_thread* thread) {
  WaitForSingleObject(static_cast<HANDLE>(thread->handle), INFINITE);
  CloseHandle(static_cast<HANDLE>(thread->handle));
  thread->handle = nullptr;
}

int usable_processor_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0) {
    int count = 0;
    for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
    if (count > 0) return count;
  }
  return machine_processor_count();
}

int machine_processor_count() {
  SYSTEM_INFO information{};
  GetSystemInfo(&information);
  return information.dwNumberOfProcessors > 0 ? static_cast<int>(information.dwNumberOfProcessors) : 1;
}

bool seek_input(int fd, std::int64_t offset) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  return SetFilePointerEx(handle_of(fd), distance, nullptr, FILE_BEGIN) != 0;
}

int create_output_file(const char* path, int* error) {
  occupy_standard_descriptors();
  wchar_t* wide_path = wide_text(path);
  if (wide_path == nullptr) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return -1;
  }
  // Opened without emptying, which waits until the descriptor is known to
  // be good, as on POSIX systems.
  HANDLE file = CreateFileW(wide_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::free(wide_path);
  if (file != INVALID_HANDLE_VALUE) file = away_from_standard_handles(file);
  if (file == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
  if (fd < first_free_descriptor) {
    *error = fd < 0 ? ERROR_TOO_MANY_OPEN_FILES : ERROR_INVALID_HANDLE;
    if (fd < 0) CloseHandle(file);
    if (fd >= 0) _close(fd);
    return -1;
  }
  // Devices such as NUL have no end to set.
  if (GetFileType(file) == FILE_TYPE_DISK && !SetEndOfFile(file)) {
    *error = static_cast<int>(GetLastError());
    _close(fd);
    return -1;
  }
  return fd;
}

int open_output_file_as_it_is(const char* path, bool may_create, bool* created, int* error) {
  occupy_standard_descriptors();
  wchar_t* wide_path = wide_text(path);
  if (wide_path == nullptr) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return -1;
  }
  HANDLE file = CreateFileW(wide_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            may_create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  *created = may_create && file != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
  if (file != INVALID_HANDLE_VALUE) file = away_from_standard_handles(file);
  if (file == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    if (*created) DeleteFileW(wide_path);
    std::free(wide_path);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
  if (fd < first_free_descriptor) {
    *error = fd < 0 ? ERROR_TOO_MANY_OPEN_FILES : ERROR_INVALID_HANDLE;
    if (fd < 0) CloseHandle(file);
    if (fd >= 0) _close(fd);
    if (*created) DeleteFileW(wide_path);
    std::free(wide_path);
    return -1;
  }
  std::free(wide_path);
  return fd;
}

bool write_all_at(int fd, std::int64_t offset, const char* data, std::size_t size, std::int64_t* written, int* error) {
  const HANDLE handle = handle_of(fd);
  constexpr std::size_t most_per_write = std::size_t{1} << 30;
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD count = 0;
    const DWORD chunk = static_cast<DWORD>(size < most_per_write ? size : most_per_write);
    if (!WriteFile(handle, data, chunk, &count, &at) || count == 0) {
      *error = count == 0 ? ERROR_WRITE_FAULT : static_cast<int>(GetLastError());
      return false;
    }
    data += count;
    size -= count;
    offset += count;
    *written += count;
  }
  return true;
}

bool sync_file(int fd, int* error) {
  if (FlushFileBuffers(handle_of(fd))) return true;
  *error = static_cast<int>(GetLastError());
  return false;
}

bool set_file_size(int fd, std::int64_t size, int* error) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &end, sizeof end)) return true;
  *error = static_cast<int>(GetLastError());
  return false;
}

bool remove_file(const char* path) {
  wchar_t* wide_path = wide_text(path);
  if (wide_path == nullptr) return false;
  const bool removed = DeleteFileW(wide_path) != 0;
  std::free(wide_path);
  return removed;
}

bool write_all(int fd, const char* data, std::size_t size, int* error) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    *error = ERROR_INVALID_HANDLE;
    return false;
  }
  const bool written = fd < first_free_descriptor && is_console(handle) ? write_console(handle, data, size)
                                                                        : write_file(handle, data, size);
  if (!written) *error = static_cast<int>(GetLastError());
  return written;
}

bool write_all(int fd, const char* data, std::size_t size) {
  int error = 0;
  return write_all(fd, data, size, &error);
}

int open_input_file(const char* path, int* error) {
  wchar_t* wide_path = wide_text(path);
  if (wide_path == nullptr) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return -1;
  }
  HANDLE file = CreateFileW(wide_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  std::free(wide_path);
  if (file == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    *error = ERROR_TOO_MANY_OPEN_FILES;
    CloseHandle(file);
  }
  return fd;
}

int open_standard_input() {
  // Reads go to ReadFile and see the bytes as they are; binary mode keeps
  // the C runtime's own reads, if any, from changing line ends too.
  _setmode(0, _O_BINARY);
  return 0;
}

std::int64_t read_some(int fd, char* data, std::size_t size, int* error) {
  const HANDLE handle = handle_of(fd);
  constexpr std::size_t largest_read = std::size_t{1} << 30;  // ReadFile takes 32-bit sizes
  DWORD got = 0;
  if (ReadFile(handle, data, static_cast<DWORD>(size < largest_read ? size : largest_read), &got, nullptr)) {
    return got;
  }
  const DWORD failure = GetLastError();
  // The writer of a pipe has closed it: the end of the input.
  if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) return 0;
  *error = static_cast<int>(failure);
  return -1;
}

bool close_file(int fd) { return _close(fd) == 0; }

const char* system_error_text(int error) {
  static char text[1024];
  wchar_t wide[512];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(error), 0, wide, sizeof wide / sizeof wide[0], nullptr);
  int size = length == 0 ? 0
                         : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text,
                                               static_cast<int>(sizeof text) - 1, nullptr, nullptr);
  if (size <= 0) {
    std::snprintf(text, sizeof text, "Windows error %d", error);
    return text;
  }
  // The system's texts end in a line end, which the message brings itself.
  while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == ' ')) --size;
  text[size] = '\0';
  return text;
}
