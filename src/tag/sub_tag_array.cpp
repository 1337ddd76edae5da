#include "sub_tag_array.h"

#include <cstring>
#include <stdexcept>

#include "list_limit.h"

namespace {

std::size_t BytesFor(std::size_t count) {
  // The second test keeps the multiplication below from overflowing.
  if (count > kMaxListEntries || count > static_cast<std::size_t>(-1) / 2 / sizeof(ZovaTag*)) {
    throw std::length_error("sub-tag list too long");
  }
  return count * sizeof(ZovaTag*);
}

}  // namespace

void SubTagArray::MoveTo(ZovaTag** items, Form newForm, BlockPlace newPlace) noexcept {
  if (count != 0) std::memcpy(items, Items(), count * sizeof(ZovaTag*));
  FreeItems();
  slot.items = items;
  form = newForm;
  place = newPlace;
}

void SubTagArray::Grow(std::size_t wanted) {
  const std::size_t bytes = kRoomBytes + BytesFor(wanted);
  char* block;
  if (form == kGrowing) {
    // A heap list of pointers grows in place where the heap allows.
    block = static_cast<char*>(GrowBlock(GrowingBlock(), kRoomBytes + count * sizeof(ZovaTag*), bytes));
    slot.items = reinterpret_cast<ZovaTag**>(block + kRoomBytes);
  } else {
    block = static_cast<char*>(AllocateBlock(bytes));
    MoveTo(reinterpret_cast<ZovaTag**>(block + kRoomBytes), kGrowing, kWorded);
  }
  std::memcpy(block, &wanted, sizeof wanted);
}

std::size_t SubTagArray::GrownRoom() const {
  const std::size_t room = Room();
  if (room >= kMaxListEntries) throw std::length_error("sub-tag list too long");
  if (room < 4) return 4;
  const std::size_t doubled = room * 2;
  return doubled > kMaxListEntries ? kMaxListEntries : doubled;
}

void SubTagArray::reserve(std::size_t wanted) {
  if (wanted > Room()) Grow(wanted);
}

void SubTagArray::reserve(std::size_t wanted, TagCarver& carver) {
  if (wanted <= 1) return;
  BlockPlace at = kWorded;
  void* const storage = carver.CarvePlaced(BytesFor(wanted), at);
  MoveTo(static_cast<ZovaTag**>(storage), kFixed, at);
}

void SubTagArray::AssignBlock(ZovaTag* const* children, std::size_t assigned, TagCarver& carver) {
  BlockPlace at = kWorded;
  ZovaTag** const storage = static_cast<ZovaTag**>(carver.CarvePlaced(BytesFor(assigned), at));
  std::memcpy(storage, children, assigned * sizeof(ZovaTag*));
  slot.items = storage;
  form = kFixed;
  place = at;
  count = static_cast<std::uint32_t>(assigned);
}

void SubTagArray::push_back(ZovaTag* child) {
  ReserveOneMore();
  AppendReserved(child);
}

SubTagArray::iterator SubTagArray::insert(iterator at, ZovaTag* child) {
  // Taken as an index first, since growing can leave `at` pointing into the old storage.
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
  // Erasing index 1 of 4 moves two pointers down; the room stays and the child is not freed.
  std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(ZovaTag*));
  --count;
  return items + index;
}
