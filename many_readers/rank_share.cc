// many_readers/rank_share.cc: the messages that every phase of the check by ranks writes in the program's name.
#include "many_readers/rank_share.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "system/system_io.h"

std::string own_message(const rank_run& run, const std::string& text) {
  return std::string(run.options->program) + ": " + text + "\n";
}

std::string on_host(const rank_run& run, const char* file, const std::string& what) {
  return own_message(run, std::string(file) + " on host " + run.world->host + ": " + what);
}

std::string words_after_file(const std::string& message, const char* file) {
  std::size_t at = message.find(file);
  at = at == std::string::npos ? 0 : at + std::strlen(file);
  const std::string host_mark = " on host ";
  if (message.compare(at, host_mark.size(), host_mark) == 0)
    at = message.find(": ", at);
  else if (message.compare(at, 2, ": ") != 0)
    at = std::string::npos;
  if (at == std::string::npos) return message.substr(0, message.size() - 1);
  return message.substr(at + 2, message.size() - at - 3);
}

std::string cannot_read(const rank_run& run, const char* path, bool name_host, int error) {
  if (name_host) return on_host(run, path, system_error_text(error));
  return std::string("reccheck: ") + path + ": " + system_error_text(error) + "\n";
}

std::string injected(const ranks& world, fault_point point, const char* path) {
  if (!fails_here(world, point)) return "";
  return std::string("reccheck: ") + path + ": " + system_error_text(EIO) + "\n";
}

bool memory_fails_here(const ranks& world, fault_point point, bool allocated) {
  return !allocated || fails_here(world, point);
}
