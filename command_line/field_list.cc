// command_line/field_list.cc: the append-only list of fields.
#include "command_line/field_list.h"

#include <cstdlib>

void field_list_init(field_list* list) {
  list->head = nullptr;
  list->tail = nullptr;
  list->count = 0;
}

field_node* field_list_append(field_list* list, const field_spec* field) {
  // malloc rather than new: see parse_field_spec.
  auto* node = static_cast<field_node*>(std::malloc(sizeof(field_node)));
  if (node == nullptr) return nullptr;
  node->next = nullptr;
  node->field = field;
  // An empty list has no tail node to link from, so the first node becomes the head instead.
  if (list->head == nullptr) {
    list->head = node;
  } else {
    list->tail->next = node;
  }
  list->tail = node;
  ++list->count;
  return node;
}

void field_list_release(field_list* list) {
  for (field_node* node = list->head; node != nullptr;) {
    // Read before the node is freed, since its next pointer is gone afterwards.
    field_node* next = node->next;
    // The list owns its entries although it holds them as const, so no entry may be appended
    // twice.
    std::free(const_cast<field_spec*>(node->field));
    std::free(node);
    node = next;
  }
  field_list_init(list);
}
