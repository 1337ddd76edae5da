#include "sub_tag_array.h"

#include <cstring>
#include <stdexcept>

#include "list_limit.h"

namespace {

std::size_t BytesFor(std::size_t count) {
  if (count > kMaxListEntries || count > static_cast<std::size_t>(-1) / 2 / sizeof(ZovaTag*)) {
    throw std::length_error("sub-tag list too long");
  }
  return count * sizeof(ZovaTag*);
}

}  // namespace

void SubTagArray::MoveTo(ZovaTag** storage, std::size_t newRoom) noexcept {
  if (count != 0) std::memcpy(storage, Items(), count * sizeof(ZovaTag*));
  if (room > 1) FreeBlock(slot.items);
  slot.items = storage;
  room = static_cast<std::uint32_t>(newRoom);
}

void SubTagArray::Grow(std::size_t wanted, TagCarver* carver) {
  if (wanted == 1) {
    // Only an empty list without a block has less room than one.
    room = 1;
    return;
  }
  const std::size_t bytes = BytesFor(wanted);
  if (carver == nullptr && room > 1 && IsOwnBlock(slot.items)) {
    // A heap list of pointers grows in place where the heap allows.
    slot.items = static_cast<ZovaTag**>(GrowBlock(slot.items, count * sizeof(ZovaTag*), bytes));
    room = static_cast<std::uint32_t>(wanted);
    return;
  }
  void* const storage = carver != nullptr ? carver->Carve(bytes) : AllocateBlock(bytes);
  MoveTo(static_cast<ZovaTag**>(storage), wanted);
}

std::size_t SubTagArray::GrownRoom() const {
  if (room <= 1) return room == 0 ? 1 : 4;
  if (room >= kMaxListEntries) throw std::length_error("sub-tag list too long");
  const std::size_t doubled = std::size_t{room} * 2;
  return doubled > kMaxListEntries ? kMaxListEntries : doubled;
}

void SubTagArray::reserve(std::size_t wanted) {
  if (wanted > room) Grow(wanted, nullptr);
}

void SubTagArray::reserve(std::size_t wanted, TagCarver& carver) {
  if (wanted > room) Grow(wanted, &carver);
}

void SubTagArray::AssignBlock(ZovaTag* const* children, std::size_t assigned, TagCarver& carver) {
  ZovaTag** const storage = static_cast<ZovaTag**>(carver.Carve(BytesFor(assigned)));
  std::memcpy(storage, children, assigned * sizeof(ZovaTag*));
  slot.items = storage;
  room = static_cast<std::uint32_t>(assigned);
  count = room;
}

void SubTagArray::push_back(ZovaTag* child) {
  ReserveOneMore();
  AppendReserved(child);
}

SubTagArray::iterator SubTagArray::insert(iterator at, ZovaTag* child) {
  const std::size_t index = static_cast<std::size_t>(at - Items());
  ReserveOneMore();
  ZovaTag** const items = Items();
  std::memmove(items + index + 1, items + index, (count - index) * sizeof(ZovaTag*));
  items[index] = child;
  ++count;
  return items + index;
}

SubTagArray::iterator SubTagArray::erase(iterator at) {
  ZovaTag** const items = Items();
  const std::size_t index = static_cast<std::size_t>(at - items);
  std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(ZovaTag*));
  --count;
  return items + index;
}
