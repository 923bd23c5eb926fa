// system/processor_quota.cc: the processors that a cgroup's CPU quota leaves
// a process, from the texts of /proc/self/cgroup, the mount table and the
// cgroup files; portable text work, the reads are the caller's. Nothing
// here allocates: it runs before a run's memory is had, under any limit.
#include "system/processor_quota.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr int no_limit = std::numeric_limits<int>::max();

// The text up to the first `separator` (all of it where there is none),
// taken off the front of *rest with the separator.
std::string_view take_until(std::string_view* rest, char separator) {
  const std::string_view::size_type end = rest->find(separator);
  const std::string_view word = rest->substr(0, end);
  rest->remove_prefix(end == std::string_view::npos ? rest->size() : end + 1);
  return word;
}

bool has_word(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    if (take_until(&list, ',') == word) return true;
  }
  return false;
}

// A path of the machine, built in place.
struct path_text {
  static constexpr std::size_t capacity = 2048;
  char text[capacity + 1] = {};
  std::size_t size = 0;
  bool fits = true;
};

void append(path_text* path, std::string_view more) {
  if (more.empty()) return;  // an empty view may hold no address, which memcpy must not be given
  if (path->size + more.size() > path_text::capacity) {
    path->fits = false;
    return;
  }
  std::memcpy(path->text + path->size, more.data(), more.size());
  path->size += more.size();
  path->text[path->size] = '\0';
}

// The mount table writes a space, tab, newline or backslash in a path as
// three octal digits after a backslash.
void append_unescaped(path_text* path, std::string_view escaped) {
  for (std::string_view::size_type i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '\\' && i + 3 < escaped.size() && escaped[i + 1] >= '0' && escaped[i + 1] <= '3' &&
        escaped[i + 2] >= '0' && escaped[i + 2] <= '7' && escaped[i + 3] >= '0' && escaped[i + 3] <= '7') {
      c = static_cast<char>((escaped[i + 1] - '0') * 64 + (escaped[i + 2] - '0') * 8 + (escaped[i + 3] - '0'));
      i += 3;
    }
    append(path, std::string_view(&c, 1));
  }
}

// A positive decimal count with nothing after it but a line end; 0 for
// anything else.
std::int64_t positive_count(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty() || text.size() > 18) return 0;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

int processors_of(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return no_limit;
  const std::int64_t whole = quota / period;
  if (whole >= no_limit) return no_limit;
  return whole < 1 ? 1 : static_cast<int>(whole);
}

// The file `name` of the cgroup directory *directory, into `text`; the
// directory is as it was after.
bool read_cgroup_file(path_text* directory, const char* name, system_file_reader read, void* context, char (&text)[64],
                      std::string_view* read_text) {
  const std::size_t size_before = directory->size;
  append(directory, name);
  std::size_t size = 0;
  const bool got = directory->fits && read(context, directory->text, text, sizeof text, &size);
  directory->size = size_before;
  directory->text[size_before] = '\0';
  if (got) *read_text = std::string_view(text, size);
  return got;
}

// The limit of the cgroup at *directory alone.
int limit_at(path_text* directory, bool version_2, system_file_reader read, void* context) {
  char text[64];
  std::string_view got;
  if (version_2) {
    if (!read_cgroup_file(directory, "/cpu.max", read, context, text, &got)) return no_limit;
    const std::string_view quota = take_until(&got, ' ');
    if (got.find(' ') != std::string_view::npos) return no_limit;
    return processors_of(positive_count(quota), positive_count(got));  // "max PERIOD": none
  }
  if (!read_cgroup_file(directory, "/cpu.cfs_quota_us", read, context, text, &got)) return no_limit;
  const std::int64_t quota = positive_count(got);  // "-1": none
  if (!read_cgroup_file(directory, "/cpu.cfs_period_us", read, context, text, &got)) return no_limit;
  return processors_of(quota, positive_count(got));
}

// The lowest limit over the cgroup `path` of a hierarchy and its ancestors,
// through the mount of `root` of the hierarchy at `point` (as the mount
// table writes them).
int limit_through(std::string_view root, std::string_view point, std::string_view path, bool version_2,
                  system_file_reader read, void* context) {
  path_text directory;  // the mount's root first, then each cgroup's directory
  append_unescaped(&directory, root);
  const std::string_view mounted(directory.text, directory.size);
  std::string_view below;  // the cgroup's directory under the mount point
  if (!directory.fits) return no_limit;
  if (mounted == "/") {
    below = path == "/" ? std::string_view() : path;
  } else if (path.substr(0, mounted.size()) == mounted &&
             (path.size() == mounted.size() || path[mounted.size()] == '/')) {
    below = path.substr(mounted.size());
  } else {
    return no_limit;  // the mount shows another part of the hierarchy
  }
  if (below.find("/..") != std::string_view::npos) return no_limit;
  directory = path_text{};
  append_unescaped(&directory, point);
  const std::size_t point_size = directory.size;
  int lowest = no_limit;
  for (;;) {
    directory.size = point_size;
    append(&directory, below);
    if (!directory.fits) return lowest;
    const int here = limit_at(&directory, version_2, read, context);
    if (here < lowest) lowest = here;
    if (below.empty()) return lowest;
    below = below.substr(0, below.rfind('/'));
  }
}

// The lowest limit through each mount of the hierarchy: the unified one
// (`version_2`), or the v1 one that holds the cpu controller.
int limit_of_hierarchy(std::string_view mounts, std::string_view path, bool version_2, system_file_reader read,
                       void* context) {
  int lowest = no_limit;
  while (!mounts.empty()) {
    std::string_view line = take_until(&mounts, '\n');
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
    std::string_view words[6];
    for (std::string_view& word : words) word = take_until(&line, ' ');
    std::string_view word;
    do {
      word = take_until(&line, ' ');
    } while (!line.empty() && word != "-");
    if (word != "-") continue;
    const std::string_view type = take_until(&line, ' ');
    take_until(&line, ' ');  // the source
    const std::string_view options = line;
    const bool matches = version_2 ? type == "cgroup2" : type == "cgroup" && has_word(options, "cpu");
    if (!matches) continue;
    const int here = limit_through(words[3], words[4], path, version_2, read, context);
    if (here < lowest) lowest = here;
  }
  return lowest;
}

}  // namespace

int cgroup_processor_limit(std::string_view own_cgroups, std::string_view mounts, system_file_reader read,
                           void* context) {
  int lowest = no_limit;
  while (!own_cgroups.empty()) {
    // ID:CONTROLLERS:PATH, where v2 is "0::PATH"
    std::string_view line = take_until(&own_cgroups, '\n');
    const std::string_view id = take_until(&line, ':');
    if (line.find(':') == std::string_view::npos) continue;
    const std::string_view controllers = take_until(&line, ':');
    const std::string_view path = line;
    if (path.empty() || path[0] != '/') continue;
    const bool version_2 = id == "0" && controllers.empty();
    if (!version_2 && !has_word(controllers, "cpu")) continue;
    const int here = limit_of_hierarchy(mounts, path, version_2, read, context);
    if (here < lowest) lowest = here;
  }
  return lowest == no_limit ? 0 : lowest;
}
