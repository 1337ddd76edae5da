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
  if (count != 0) std::memcpy(storage, items, count * sizeof(ZovaTag*));
  ReleaseStorage(items);
  items = storage;
  room = static_cast<std::uint32_t>(newRoom);
}

std::size_t SubTagArray::GrownRoom() const {
  if (room == 0) return 4;
  if (room >= kMaxListEntries) throw std::length_error("sub-tag list too long");
  const std::size_t doubled = std::size_t{room} * 2;
  return doubled > kMaxListEntries ? kMaxListEntries : doubled;
}

void SubTagArray::reserve(std::size_t wanted) {
  if (wanted <= room) return;
  MoveTo(static_cast<ZovaTag**>(AllocateStorage(BytesFor(wanted))), wanted);
}

void SubTagArray::reserve(std::size_t wanted, TagCarver& carver) {
  if (wanted <= room) return;
  MoveTo(static_cast<ZovaTag**>(carver.Carve(BytesFor(wanted))), wanted);
}

void SubTagArray::push_back(ZovaTag* child) {
  if (count == room) reserve(GrownRoom());
  items[count++] = child;
}

SubTagArray::iterator SubTagArray::insert(iterator at, ZovaTag* child) {
  const std::size_t index = static_cast<std::size_t>(at - items);
  if (count == room) reserve(GrownRoom());
  std::memmove(items + index + 1, items + index, (count - index) * sizeof(ZovaTag*));
  items[index] = child;
  ++count;
  return items + index;
}

SubTagArray::iterator SubTagArray::erase(iterator at) {
  const std::size_t index = static_cast<std::size_t>(at - items);
  std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(ZovaTag*));
  --count;
  return items + index;
}
