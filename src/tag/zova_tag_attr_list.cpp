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

// Copies `count` entries into `storage`; on a failure destroys the copies
// made so far and passes the failure on.
void CopyEntries(const ZovaTagAttr* source, std::size_t count, ZovaTagAttr* storage) {
  std::size_t made = 0;
  try {
    for (; made < count; ++made) new (storage + made) ZovaTagAttr(source[made]);
  } catch (...) {
    while (made > 0) storage[--made].~ZovaTagAttr();
    throw;
  }
}

}  // namespace

// A size that cannot be represented is refused as a sequence asked to grow
// past its largest size.
std::size_t ZovaTagAttrList::BytesFor(std::size_t count) {
  if (count > kMaxListEntries || count > static_cast<std::size_t>(-1) / 2 / sizeof(ZovaTagAttr)) {
    throw std::length_error("attribute list too long");
  }
  return count * sizeof(ZovaTagAttr);
}

void ZovaTagAttrList::Release() noexcept {
  DestroyEntries();
  ReleaseStorage(entries);
}

void ZovaTagAttrList::ReleaseEntriesInto(SlabReleaser& releaser) noexcept {
  ZovaTagAttr* const first = entries;
  ZovaTagAttr* const end = entries + count;
  for (ZovaTagAttr* entry = first; entry != end; ++entry) {
    entry->name.ReleaseInto(releaser);
    entry->value.ReleaseInto(releaser);
  }
  releaser.Release(first);
}

ZovaTagAttrList& ZovaTagAttrList::operator=(const ZovaTagAttrList& other) {
  if (this == &other) return *this;
  // Copy first, so a failed copy leaves this list as it was.
  ZovaTagAttr* const storage =
      other.count == 0 ? nullptr : static_cast<ZovaTagAttr*>(AllocateStorage(BytesFor(other.count)));
  try {
    CopyEntries(other.entries, other.count, storage);
  } catch (...) {
    ReleaseStorage(storage);
    throw;
  }
  DestroyEntries();
  ReleaseStorage(entries);
  entries = storage;
  count = other.count;
  capacity = other.count;
  return *this;
}

void ZovaTagAttrList::CopyFrom(const ZovaTagAttrList& other, TagCarver& carver) {
  if (other.count == 0) return;
  ZovaTagAttr* const storage = static_cast<ZovaTagAttr*>(carver.Carve(BytesFor(other.count)));
  const std::size_t total = other.count;
  std::size_t made = 0;
  try {
    for (; made < total; ++made) {
      const ZovaTagAttr& source = other.entries[made];
      new (storage + made) ZovaTagAttr{ByteString(source.name, carver), ByteString(source.value, carver)};
    }
  } catch (...) {
    while (made > 0) storage[--made].~ZovaTagAttr();
    ReleaseStorage(storage);
    throw;
  }
  entries = storage;
  count = other.count;
  capacity = other.count;
}

std::size_t ZovaTagAttrList::CarvedCopyBytes() const noexcept {
  if (count == 0) return 0;
  std::size_t bytes = CarvedBytes(count * sizeof(ZovaTagAttr));
  for (std::size_t i = 0; i < count; ++i) {
    bytes += entries[i].name.CarvedCopyBytes() + entries[i].value.CarvedCopyBytes();
  }
  return bytes;
}

void ZovaTagAttrList::DestroyEntries() noexcept {
  for (std::size_t i = 0; i < count; ++i) entries[i].~ZovaTagAttr();
  count = 0;
}

void ZovaTagAttrList::MoveTo(ZovaTagAttr* storage, std::size_t room) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    new (storage + i) ZovaTagAttr(std::move(entries[i]));
    entries[i].~ZovaTagAttr();
  }
  ReleaseStorage(entries);
  entries = storage;
  capacity = static_cast<std::uint32_t>(room);
}

void ZovaTagAttrList::MakeRoomForOne() {
  if (count < capacity) return;
  if (capacity >= kMaxListEntries) throw std::length_error("attribute list too long");
  const std::size_t doubled = std::size_t{capacity} * 2;
  const std::size_t room = capacity == 0 ? 4 : doubled > kMaxListEntries ? kMaxListEntries : doubled;
  MoveTo(static_cast<ZovaTagAttr*>(AllocateStorage(BytesFor(room))), room);
}

void ZovaTagAttrList::EraseAt(std::size_t index) noexcept {
  for (std::size_t i = index + 1; i < count; ++i) entries[i - 1] = std::move(entries[i]);
  entries[--count].~ZovaTagAttr();
}

std::size_t ZovaTagAttrList::Find(const char* name) const {
  const std::size_t length = std::strlen(name);
  std::size_t index = 0;
  for (; index < count; ++index) {
    const ByteString& stored = entries[index].name;
    if (stored.size() == length && std::memcmp(stored.data(), name, length) == 0) break;
  }
  return index;
}

const char* ZovaTagAttrList::GetAttr(const char* name) const {
  if (name == nullptr) return nullptr;
  const std::size_t index = Find(name);
  return index < count ? entries[index].value.c_str() : nullptr;
}

bool ZovaTagAttrList::SetAttr(const char* name, const char* value) {
  if (IsEmpty(name) || IsEmpty(value)) return false;
  const std::size_t index = Find(name);
  if (index < count) {
    entries[index].value.assign(value);
    return true;
  }
  return AddAttr(name, value);
}

bool ZovaTagAttrList::DelAttr(const char* name) {
  if (name == nullptr) return false;
  const std::size_t index = Find(name);
  if (index >= count) return false;
  EraseAt(index);
  return true;
}

bool ZovaTagAttrList::ClearAttr() {
  DestroyEntries();
  return true;
}

int ZovaTagAttrList::GetAttrCount() const { return static_cast<int>(count); }

const char* ZovaTagAttrList::GetAttrName(int index) const {
  return InRange(index) ? entries[static_cast<std::size_t>(index)].name.c_str() : nullptr;
}

const char* ZovaTagAttrList::GetAttrValue(int index) const {
  return InRange(index) ? entries[static_cast<std::size_t>(index)].value.c_str() : nullptr;
}

bool ZovaTagAttrList::SetAttrNameValue(int index, const char* name, const char* value) {
  if (IsEmpty(name) || IsEmpty(value)) return false;
  if (!InRange(index)) return false;
  // Both copies are made before the entry changes: the new strings may point
  // into the entry itself, and a failed copy leaves the entry untouched.
  ByteString newName(name);
  ByteString newValue(value);
  ZovaTagAttr& entry = entries[static_cast<std::size_t>(index)];
  entry.name.swap(newName);
  entry.value.swap(newValue);
  return true;
}

bool ZovaTagAttrList::AddAttr(const char* name, const char* value) {
  if (IsEmpty(name) || IsEmpty(value)) return false;
  // The entry is complete, and there is room for it, before it joins the
  // list, so a failed append leaves the list as it was.
  ZovaTagAttr entry{ByteString(name), ByteString(value)};
  MakeRoomForOne();
  new (entries + count) ZovaTagAttr(std::move(entry));
  ++count;
  return true;
}

bool ZovaTagAttrList::RemoveAttr(int index) {
  if (!InRange(index)) return false;
  EraseAt(static_cast<std::size_t>(index));
  return true;
}

void ZovaTagAttrList::Grow(std::size_t room) {
  MoveTo(static_cast<ZovaTagAttr*>(AllocateStorage(BytesFor(room))), room);
}

void ZovaTagAttrList::AppendParsed(const char* name, const char* value, TagCarver& carver) {
  if (value[0] == '\0') return;
  // Both strings are made straight from expat's bytes in the room reserved
  // beforehand; a failed copy undoes the first string and leaves the list
  // as it was.
  new (entries + count) ZovaTagAttr{ByteString(name, carver), ByteString(value, carver)};
  ++count;
}
