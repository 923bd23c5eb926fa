// ranks/ranks.cc: agreement, messages and waiting, built on an engine's calls.
#include "ranks/ranks.h"

#include "ranks/wire.h"
#include "system/system_io.h"

// Each rank gathers the same values and reduces them itself, so the answers match without a second
// exchange. Every rank must make the call, or the others wait in the gather.
bool on_every_rank(const ranks& world, bool value) {
  for (const char each : values_of_ranks<char>(world, value ? 1 : 0)) {
    // Returning early skips no communication: the gather is complete before the loop starts.
    if (each == 0) return false;
  }
  return true;
}

int highest_on_ranks(const ranks& world, int value) {
  int highest = value;
  for (const int each : values_of_ranks(world, value)) highest = each > highest ? each : highest;
  return highest;
}

std::int64_t lowest_on_ranks(const ranks& world, std::int64_t value) {
  std::int64_t lowest = value;
  for (const std::int64_t each : values_of_ranks(world, value)) lowest = each < lowest ? each : lowest;
  return lowest;
}

std::int64_t sum_on_ranks(const ranks& world, std::int64_t value) {
  std::int64_t sum = 0;
  for (const std::int64_t each : values_of_ranks(world, value)) sum += each;
  return sum;
}

// With 4 ranks of which 1 and 3 failed, every rank gets 1; with none failed, every rank gets 4.
int lowest_rank_where(const ranks& world, bool failed) {
  const std::vector<char> all = values_of_ranks<char>(world, failed ? 1 : 0);
  for (int r = 0; r < world.count; ++r) {
    if (all[static_cast<std::size_t>(r)] != 0) return r;
  }
  return world.count;
}

// The gathered zeros are dropped; the gather matters because no rank has its result before all
// have joined.
void wait_for_every_rank(const ranks& world) { values_of_ranks<char>(world, 0); }

void write_output(const ranks& world, const std::string& text) { write_all(world.output, text.data(), text.size()); }

void write_errors(const ranks& world, const std::string& text) { write_all(world.errors, text.data(), text.size()); }

// Each rank returns the status it passed in, so callers must agree on it beforehand.
int end_with(const ranks& world, const run_failure& failure) {
  if (world.rank == 0) write_failure(world.errors, failure);
  wait_for_every_rank(world);
  return failure.status;
}

bool ended_on_some_rank(const ranks& world, bool failed, const run_failure& failure, int* status) {
  const int lowest = lowest_rank_where(world, failed);
  if (lowest == world.count) return false;
  run_failure told = failure;
  // The lowest rank's failure, its texts carried to rank 0.
  std::string message;
  // Declared outside the block that fills them, so that the c_str() pointers taken below stay
  // valid through end_with.
  std::string argument;
  std::string detail;
  // This condition and rank 0's below must pair up: a receive without its send would wait forever.
  if (world.rank == lowest && lowest != 0) {
    wire_writer sent;
    put_text(&sent, failure.message);
    put_text(&sent, failure.argument);
    put_text(&sent, failure.detail);
    send_bytes(world, 0, sent.bytes);
  }
  if (world.rank == 0 && lowest != 0) {
    const std::string bytes = receive_bytes(world, lowest);
    wire_reader reader = read_wire(bytes);
    const bool read = take_text(&reader, &message) && take_text(&reader, &argument) && take_text(&reader, &detail) &&
                      read_to_end(reader);
    // The 1 is only a filler, replaced below; texts that do not read back whole become empty.
    told = read ? run_failure{1, message.c_str(), argument.c_str(), detail.c_str()} : run_failure{1, "", "", ""};
  }
  told.status = failure.status;
  // If rank 2 is lowest with status 3, its 3 overwrites whatever the other ranks hold.
  broadcast_value(world, lowest, &told.status);
  *status = end_with(world, told);
  return true;
}

bool any_failed(const ranks& world, const std::string& text) {
  const int lowest = lowest_rank_where(world, !text.empty());
  if (lowest == world.count) return false;
  if (world.rank == lowest && lowest != 0) {
    wire_writer message;
    put_text(&message, text);
    send_bytes(world, 0, message.bytes);
  }
  if (world.rank == 0) {
    std::string message = text;
    if (lowest != 0) {
      const std::string bytes = receive_bytes(world, lowest);
      wire_reader reader = read_wire(bytes);
      // Leftover bytes also blank the message, even if its text was read.
      if (!take_text(&reader, &message) || !read_to_end(reader)) message = "";
    }
    write_errors(world, message);
  }
  wait_for_every_rank(world);
  return true;
}
