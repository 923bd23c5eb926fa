// command_line/field_list.cc: the append-only list of fields.
#include "command_line/field_list.h"

#include <new>

void field_list_init(field_list* list) {
  list->head = nullptr;
  list->tail = nullptr;
  list->count = 0;
}

field_node* field_list_append(field_list* list, const field_spec* field) {
  field_node* node = new (std::nothrow) field_node;
  if (node == nullptr) return nullptr;
  node->field = field;
  if (list->head == nullptr) {
    list->head = node;
  } else {
    list->tail->next = node;
  }
  list->tail = node;
  ++list->count;
  return node;
}
