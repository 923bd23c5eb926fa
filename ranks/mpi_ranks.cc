// ranks/mpi_ranks.cc: the ranks of a run as the processes of an MPI job. Every MPI call of the programs but
// MPI_Init and MPI_Finalize is here. They set no MPI parameters (transport): the user's environment decides. The one
// file of a run is written with the system's calls on every engine (ranks/positioned_file.h), not through MPI-IO.
#include "ranks/mpi_ranks.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "ranks/positioned_file.h"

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

// A message is its size, then its bytes in pieces: MPI's counts are ints.
// Messages between two ranks on one communicator and tag keep their order.
void send(const ranks& world, int to, const char* data, std::size_t size) {
  const std::uint64_t total = size;
  MPI_Send(&total, 1, MPI_UINT64_T, to, 0, comm_of(world));
  for (std::size_t done = 0; done < size;) {
    const std::size_t piece = std::min(size - done, most_per_call);
    MPI_Send(data + done, static_cast<int>(piece), MPI_BYTE, to, 0, comm_of(world));
    done += piece;
  }
}

std::string receive(const ranks& world, int from) {
  std::uint64_t total = 0;
  MPI_Recv(&total, 1, MPI_UINT64_T, from, 0, comm_of(world), MPI_STATUS_IGNORE);
  std::string bytes(static_cast<std::size_t>(total), '\0');
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t piece = std::min(bytes.size() - done, most_per_call);
    MPI_Recv(bytes.data() + done, static_cast<int>(piece), MPI_BYTE, from, 0, comm_of(world), MPI_STATUS_IGNORE);
    done += piece;
  }
  return bytes;
}

constexpr rank_calls mpi_calls = {all_gather, broadcast, sum_at_root, send, receive};

}  // namespace

ranks join_mpi_ranks() {
  ranks world;
  auto* comm = new MPI_Comm;
  MPI_Comm_dup(MPI_COMM_WORLD, comm);
  // A failure of the communication itself (a rank lost) ends the job: the
  // ranks can agree on nothing after it.
  MPI_Comm_set_errhandler(*comm, MPI_ERRORS_ARE_FATAL);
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
  world.files = &positioned_file_calls;
  world.engine = comm;
  return world;
}

void leave_mpi_ranks(ranks* world) {
  auto* comm = static_cast<MPI_Comm*>(world->engine);
  MPI_Comm_free(comm);
  delete comm;
  world->engine = nullptr;
}
