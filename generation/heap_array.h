// generation/heap_array.h: arrays from the heap whose allocation reports failure without throwing.
#ifndef RECGEN_GENERATION_HEAP_ARRAY_H_
#define RECGEN_GENERATION_HEAP_ARRAY_H_

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

// `size` zero-filled elements of a trivially copyable type, or none. It
// comes from calloc, whose failure is a null result: operator new, even in
// its nothrow form, raises std::bad_alloc inside, and with the address
// space used up the exception itself may find no memory and end the
// process. Freed when the array goes.
template <typename T>
struct heap_array {
  static_assert(std::is_trivially_copyable_v<T>);
  T* items = nullptr;
  std::size_t size = 0;

  heap_array() = default;
  heap_array(heap_array&& other) noexcept
      : items(std::exchange(other.items, nullptr)), size(std::exchange(other.size, 0)) {}
  heap_array& operator=(heap_array&& other) noexcept {
    std::swap(items, other.items);
    std::swap(size, other.size);
    return *this;
  }
  ~heap_array() { std::free(items); }

  T& operator[](std::size_t i) { return items[i]; }
  const T& operator[](std::size_t i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + size; }
  const T* begin() const { return items; }
  const T* end() const { return items + size; }
};

// Tests only: asked before each allocation of heap arrays (and at the
// checks of the programs' other allocations that a rank can lose); true
// refuses it as a full heap would. Null in the programs. Set before any
// thread that allocates starts, and cleared after they end.
inline bool (*allocation_hook)() = nullptr;

// True where the allocation about to be made is to fail as if the heap had
// no room (see allocation_hook).
inline bool allocation_refused() { return allocation_hook != nullptr && allocation_hook(); }

// Replaces the array's elements with `size` zeros. False, leaving the
// array empty, when the heap has no room.
template <typename T>
bool allocate(heap_array<T>* array, std::size_t size) {
  std::free(array->items);
  array->items = allocation_refused() ? nullptr : static_cast<T*>(std::calloc(size == 0 ? 1 : size, sizeof(T)));
  array->size = array->items == nullptr ? 0 : size;
  return array->items != nullptr;
}

#endif  // RECGEN_GENERATION_HEAP_ARRAY_H_
