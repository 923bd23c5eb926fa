// command_line/field_list.h: the fields named on the command line, in the order given.
#ifndef RECGEN_COMMAND_LINE_FIELD_LIST_H_
#define RECGEN_COMMAND_LINE_FIELD_LIST_H_

#include <cstddef>
#include <cstdint>

// One run of columns: the 0-based offset of its first character and its width.
// Every field that reaches the generator lies within the record.
struct field_spec {
  std::int16_t offset = 0;
  std::int16_t width = 0;
};

struct field_node {
  field_node* next = nullptr;
  const field_spec* field = nullptr;
};

// Append-only singly linked list. Empty exactly when head is null and count 0;
// tail is the node appended last. Entries and nodes come from malloc.
struct field_list {
  field_node* head = nullptr;
  field_node* tail = nullptr;
  std::size_t count = 0;
};

void field_list_init(field_list* list);

// Links a new node carrying `field` after the tail. Returns the node, or null
// (leaving the list as it was) when no memory can be had.
field_node* field_list_append(field_list* list, const field_spec* field);

// Frees every node and the entry it carries, and empties the list. A run
// never needs this (the process ends first); a caller that reads many
// command lines in one process (the fuzzing harness) does.
void field_list_release(field_list* list);

#endif  // RECGEN_COMMAND_LINE_FIELD_LIST_H_
