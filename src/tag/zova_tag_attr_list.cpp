#include "zova_tag_attr_list.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "list_limit.h"

// Blocks in the slabs are aligned to kSlabAlignment and no more.
static_assert(alignof(ZovaTagAttr) <= kSlabAlignment,
              "an attribute needs stricter alignment than its block gives");

namespace {

bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

// A size that cannot be represented is refused as a sequence asked to grow
// past its largest size.
std::size_t ZovaTagAttrList::EmbeddedBytes(std::size_t room) {
  // The second bound keeps the sum below half of size_t's range, so the return expression cannot
  // wrap to a small size.
  if (room > kMaxListEntries ||
      room > (static_cast<std::size_t>(-1) / 2 - sizeof(Head)) / sizeof(ZovaTagAttr)) {
    throw std::length_error("attribute list too long");
  }
  return sizeof(Head) + room * sizeof(ZovaTagAttr);
}

void ZovaTagAttrList::FreeHeadBlock() noexcept {
  if (word != 0 && !IsBehindTag()) FreeBlock(HeadOf(), PlaceOf(HeadOf()->room));
}

void ZovaTagAttrList::Free() noexcept {
  FreeEntries();
  FreeHeadBlock();
}

void ZovaTagAttrList::FreeEntries() noexcept {
  if (word == 0) return;
  ZovaTagAttr* const entries = Entries();
  for (std::size_t i = 0, count = Count(); i < count; ++i) entries[i].~ZovaTagAttr();
  SetCount(0);
}

void ZovaTagAttrList::MoveTo(void* block, std::size_t room) noexcept {
  Head* const moved = static_cast<Head*>(block);
  ZovaTagAttr* const target = reinterpret_cast<ZovaTagAttr*>(moved + 1);
  const std::uint32_t count = Count();
  if (word != 0) {
    ZovaTagAttr* const entries = Entries();
    for (std::size_t i = 0; i < count; ++i) {
      new (target + i) ZovaTagAttr(std::move(entries[i]));
      entries[i].~ZovaTagAttr();
    }
    FreeHeadBlock();
  }
  moved->count = count;
  moved->room = static_cast<std::uint32_t>(room);
  word = reinterpret_cast<std::uintptr_t>(moved);
}

void ZovaTagAttrList::MakeRoomForOne() {
  const std::size_t room = Room();
  if (Count() < room) return;
  if (room >= kMaxListEntries) throw std::length_error("attribute list too long");
  const std::size_t doubled = room * 2;
  // A list without room gets 4, then 8, 16 and so on; a parsed tag with room for exactly 3 goes to
  // 6.
  const std::size_t grown = room == 0 ? 4 : doubled > kMaxListEntries ? kMaxListEntries : doubled;
  MoveTo(AllocateBlock(EmbeddedBytes(grown)), grown);
}

void ZovaTagAttrList::EraseAt(std::size_t index) noexcept {
  ZovaTagAttr* const entries = Entries();
  const std::uint32_t count = Count();
  for (std::size_t i = index + 1; i < count; ++i) entries[i - 1] = std::move(entries[i]);
  entries[count - 1].~ZovaTagAttr();
  SetCount(count - 1);
}

std::size_t ZovaTagAttrList::Find(const char* name) const {
  const std::size_t length = std::strlen(name);
  const std::size_t count = Count();
  if (count == 0) return 0;
  const ZovaTagAttr* const entries = Entries();
  std::size_t index = 0;
  for (; index < count; ++index) {
    if (entries[index].name.Equals(name, length)) break;
  }
  return index;
}

const char* ZovaTagAttrList::GetAttr(const char* name) const {
  if (name == nullptr) return nullptr;
  const std::size_t index = Find(name);
  return index < Count() ? Entries()[index].value.c_str() : nullptr;
}

bool ZovaTagAttrList::SetAttr(const char* name, const char* value) {
  if (IsEmpty(name) || IsEmpty(value)) return false;
  const std::size_t index = Find(name);
  if (index < Count()) {
    Entries()[index].value.assign(value);
    return true;
  }
  return AddAttr(name, value);
}

bool ZovaTagAttrList::DelAttr(const char* name) {
  if (name == nullptr) return false;
  const std::size_t index = Find(name);
  if (index >= Count()) return false;
  EraseAt(index);
  return true;
}

bool ZovaTagAttrList::ClearAttr() {
  FreeEntries();
  return true;
}

int ZovaTagAttrList::GetAttrCount() const { return static_cast<int>(Count()); }

const char* ZovaTagAttrList::GetAttrName(int index) const {
  // InRange compares as unsigned, so -1 becomes a huge number and fails the same single test as an
  // index past the end.
  return InRange(index) ? Entries()[static_cast<std::size_t>(index)].name.c_str() : nullptr;
}

const char* ZovaTagAttrList::GetAttrValue(int index) const {
  return InRange(index) ? Entries()[static_cast<std::size_t>(index)].value.c_str() : nullptr;
}

bool ZovaTagAttrList::SetAttrNameValue(int index, const char* name, const char* value) {
  if (IsEmpty(name) || IsEmpty(value)) return false;
  if (!InRange(index)) return false;
  // Both copies are made before the entry changes: the new strings may point
  // into the entry itself, and a failed copy leaves the entry untouched.
  NameRef newName(name);
  ByteString newValue(value);
  ZovaTagAttr& entry = Entries()[static_cast<std::size_t>(index)];
  entry.name.swap(newName);
  entry.value.swap(newValue);
  return true;
}

bool ZovaTagAttrList::AddAttr(const char* name, const char* value) {
  if (IsEmpty(name) || IsEmpty(value)) return false;
  // The entry is complete, and there is room for it, before it joins the
  // list, so a failed append leaves the list as it was.
  ZovaTagAttr entry{NameRef(name), ByteString(value)};
  MakeRoomForOne();
  const std::uint32_t count = Count();
  new (Entries() + count) ZovaTagAttr(std::move(entry));
  SetCount(count + 1);
  return true;
}

bool ZovaTagAttrList::RemoveAttr(int index) {
  if (!InRange(index)) return false;
  EraseAt(static_cast<std::size_t>(index));
  return true;
}
