// ranks/mpi_ranks.cc: the ranks of a run as the processes of an MPI job. Every MPI call of the programs but
// MPI_Init and MPI_Finalize is here. They set no MPI parameters (transport, io component): the user's environment
// decides.
#include "ranks/mpi_ranks.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

MPI_Comm comm_of(const ranks& world) { return *static_cast<MPI_Comm*>(world.engine); }

// MPI counts are ints: larger data goes in pieces of at most this.
constexpr std::size_t most_per_call = std::size_t{1} << 30;

void all_gather(const ranks& world, const void* mine, std::size_t size, void* all) {
  MPI_Allgather(mine, static_cast<int>(size), MPI_BYTE, all, static_cast<int>(size), MPI_BYTE, comm_of(world));
}

void broadcast(const ranks& world, int root, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(size - done, most_per_call);
    MPI_Bcast(bytes + done, static_cast<int>(piece), MPI_BYTE, root, comm_of(world));
    done += piece;
  }
}

void sum_at_root(const ranks& world, std::uint64_t* items, std::size_t count) {
  const std::size_t most_items = most_per_call / sizeof(std::uint64_t);
  for (std::size_t done = 0; done < count;) {
    const std::size_t piece = std::min(count - done, most_items);
    MPI_Reduce(world.rank == 0 ? MPI_IN_PLACE : items + done, items + done, static_cast<int>(piece), MPI_UINT64_T,
               MPI_SUM, 0, comm_of(world));
    done += piece;
  }
}

void send(const ranks& world, int to, const char* data, std::size_t size) {
  MPI_Send(data, static_cast<int>(size), MPI_BYTE, to, 0, comm_of(world));
}

std::string receive(const ranks& world, int from) {
  MPI_Status status;
  MPI_Probe(from, 0, comm_of(world), &status);
  int size = 0;
  MPI_Get_count(&status, MPI_BYTE, &size);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  MPI_Recv(bytes.data(), size, MPI_BYTE, from, 0, comm_of(world), MPI_STATUS_IGNORE);
  return bytes;
}

// MPI-IO reads a prefix ending in a colon as the name of a file system
// driver, and some of its components take a name without a directory
// badly: the path it is given always has one.
std::string plain_file_name(const char* path) {
  if (path[0] == '/') return path;
  return std::string("./") + path;
}

std::string error_text(int code) {
  char text[MPI_MAX_ERROR_STRING] = {};
  int length = 0;
  if (MPI_Error_string(code, text, &length) != MPI_SUCCESS) return "MPI-IO could not open it";
  return std::string(text, static_cast<std::size_t>(length));
}

// Open MPI's MPI-IO makes files of its own named after the file's last
// part (the shared file pointer's, "NAME_cid-...sm" in its session
// directory), and one that the system refuses as too long ends the
// process in MPI_File_open (a buffer overflow, seen at 244 characters and
// more). Longer names are refused before MPI-IO sees them, with room for
// those additions to spare.
constexpr std::size_t most_name_characters = 200;

std::size_t last_part_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strlen(slash == nullptr ? path : slash + 1);
}

// Each rank opens the file on its own (MPI_COMM_SELF): no later call on it
// is collective, so a rank whose open failed leaves no other waiting.
bool open_shared(const ranks&, const char* path, rank_file* file, std::string* why) {
  if (last_part_length(path) > most_name_characters) {
    *why = "File name too long for MPI-IO (at most " + std::to_string(most_name_characters) +
           " characters after the last /; --parts has no such bound)";
    return false;
  }
  auto* handle = new (std::nothrow) MPI_File;
  if (handle == nullptr) {
    *why = "Insufficient memory!";
    return false;
  }
  const std::string name = plain_file_name(path);
  const int opened = MPI_File_open(MPI_COMM_SELF, name.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, handle);
  if (opened != MPI_SUCCESS) {
    delete handle;
    *why = error_text(opened);
    return false;
  }
  // A file's errors come back as codes, to be judged here (as a new
  // file's handler is by default; set so that nothing else decides).
  MPI_File_set_errhandler(*handle, MPI_ERRORS_RETURN);
  file->handle = handle;
  return true;
}

MPI_File& handle_of(rank_file* file) { return *static_cast<MPI_File*>(file->handle); }

// MPI-IO reports failed writes unreliably (success with a count of 0; an
// error after part of the bytes), so each write is judged by its count,
// and the bytes of a write that reports an error are not counted as right.
bool write_shared_at(const ranks&, rank_file* file, std::int64_t offset, const char* data, std::size_t size,
                     std::int64_t* written) {
  while (size > 0) {
    const int chunk = static_cast<int>(std::min(size, most_per_call));
    MPI_Status status;
    int count = 0;
    if (MPI_File_write_at(handle_of(file), offset, data, chunk, MPI_BYTE, &status) != MPI_SUCCESS ||
        MPI_Get_count(&status, MPI_BYTE, &count) != MPI_SUCCESS || count <= 0 || count > chunk) {
      return false;
    }
    offset += count;
    data += count;
    size -= static_cast<std::size_t>(count);
    *written += count;
  }
  return true;
}

bool sync_shared(const ranks&, rank_file* file) { return MPI_File_sync(handle_of(file)) == MPI_SUCCESS; }

bool set_shared_size(const ranks&, rank_file* file, std::int64_t size) {
  return MPI_File_set_size(handle_of(file), size) == MPI_SUCCESS;
}

bool close_shared(const ranks&, rank_file* file) {
  const bool closed = MPI_File_close(&handle_of(file)) == MPI_SUCCESS;
  delete static_cast<MPI_File*>(file->handle);
  file->handle = nullptr;
  return closed;
}

constexpr rank_calls mpi_calls = {
    all_gather,      broadcast,   sum_at_root,     send,         receive, open_shared,
    write_shared_at, sync_shared, set_shared_size, close_shared,
};

}  // namespace

ranks join_mpi_ranks() {
  ranks world;
  auto* comm = new MPI_Comm;
  MPI_Comm_dup(MPI_COMM_WORLD, comm);
  // A failure of the communication itself (a rank lost) ends the job: the
  // ranks can agree on nothing after it.
  MPI_Comm_set_errhandler(*comm, MPI_ERRORS_ARE_FATAL);
  // The files' default handler, for opens: errors come back as codes.
  MPI_File_set_errhandler(MPI_FILE_NULL, MPI_ERRORS_RETURN);
  MPI_Comm_rank(*comm, &world.rank);
  MPI_Comm_size(*comm, &world.count);
  char host[MPI_MAX_PROCESSOR_NAME] = {};
  int host_length = 0;
  MPI_Get_processor_name(host, &host_length);
  world.host.assign(host, static_cast<std::size_t>(host_length));
  MPI_Comm on_host = MPI_COMM_NULL;
  if (MPI_Comm_split_type(*comm, MPI_COMM_TYPE_SHARED, world.rank, MPI_INFO_NULL, &on_host) == MPI_SUCCESS &&
      on_host != MPI_COMM_NULL) {
    MPI_Comm_size(on_host, &world.ranks_on_host);
    MPI_Comm_free(&on_host);
  }
  int provided = MPI_THREAD_SINGLE;
  MPI_Query_thread(&provided);
  world.may_start_threads = provided >= MPI_THREAD_FUNNELED;
  world.calls = &mpi_calls;
  world.engine = comm;
  return world;
}

void leave_mpi_ranks(ranks* world) {
  auto* comm = static_cast<MPI_Comm*>(world->engine);
  MPI_Comm_free(comm);
  delete comm;
  world->engine = nullptr;
}
