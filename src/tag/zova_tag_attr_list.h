// The attribute list of one tag: an ordered, growable array of name/value
// pairs held by value. Names are compared by exact bytes; by-name operations
// reach the first entry with that name. No entry ever holds an empty name or
// an empty value: every storing operation checks its strings before it
// changes anything.
//
// The array is a block of its own on the heap, or, for a parsed or cloned
// tag, a block cut from the document's slabs with exactly the room its
// entries need; growing it later moves the entries to a heap block.
#pragma once

#include <cstddef>
#include <cstdint>
#include "byte_string.h"
#include "tag_slab.h"

struct ZovaTagAttr {
  ByteString name;
  ByteString value;
};

class ZovaTagAttrList {
 public:
  ZovaTagAttrList() = default;
  ZovaTagAttrList(const ZovaTagAttrList&) = delete;
  ZovaTagAttrList& operator=(const ZovaTagAttrList& other);
  // Most tags of a document have no attributes: that case stays inline.
  ~ZovaTagAttrList() {
    if (entries != nullptr) Release();
  }

  const char* GetAttr(const char* name) const;
  bool SetAttr(const char* name, const char* value);
  bool DelAttr(const char* name);
  bool ClearAttr();
  int GetAttrCount() const;
  bool empty() const { return count == 0; }
  const char* GetAttrName(int index) const;
  const char* GetAttrValue(int index) const;
  bool SetAttrNameValue(int index, const char* name, const char* value);
  bool AddAttr(const char* name, const char* value);
  bool RemoveAttr(int index);

  // For the document builder: room for `count` more entries, cut from the
  // carver's slab when the list has no storage yet, then appends, their long
  // strings also cut from the slabs, that skip
  // every search and check except the empty value. Names and values come
  // from expat, which never reports an empty name and refuses a start tag
  // that repeats one.
  void Reserve(std::size_t extra, TagCarver& carver);
  void AppendParsed(const char* name, const char* value, TagCarver& carver);

  // For cloning: this empty list becomes a copy of `other`, its array and
  // long strings cut from the carver's slabs. A failed copy leaves this
  // list empty. CarvedCopyBytes is the slab room that such a copy takes.
  void CopyFrom(const ZovaTagAttrList& other, TagCarver& carver);
  std::size_t CarvedCopyBytes() const noexcept;

  // For freeing a subtree: hands the array and the long strings to the
  // releaser. The list is freed with its tag right after, without its
  // destructor.
  void ReleaseInto(SlabReleaser& releaser) noexcept {
    if (entries != nullptr) ReleaseEntriesInto(releaser);
  }

 private:
  // Room for `count` entries in bytes; throws std::length_error for a count
  // that cannot be represented.
  static std::size_t BytesFor(std::size_t count);
  // Moves the entries to a heap block with room for `room`.
  void Grow(std::size_t room);
  void Release() noexcept;  // destroys the entries and frees the block
  void ReleaseEntriesInto(SlabReleaser& releaser) noexcept;
  // Index of the first entry named `name`, or count when none.
  std::size_t Find(const char* name) const;
  bool InRange(int index) const { return static_cast<unsigned>(index) < static_cast<unsigned>(count); }
  // Makes room for one more entry; throws before changing anything.
  void MakeRoomForOne();
  // Moves the entries into `storage` (room for `room` entries), releasing
  // the old block.
  void MoveTo(ZovaTagAttr* storage, std::size_t room) noexcept;
  void DestroyEntries() noexcept;
  void EraseAt(std::size_t index) noexcept;

  // 32-bit counts keep the tag small; a list stops at kMaxListEntries
  // (list_limit.h), and one that would pass it is refused as a sequence
  // grown past its largest size.
  ZovaTagAttr* entries = nullptr;
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
};

inline void ZovaTagAttrList::Reserve(std::size_t extra, TagCarver& carver) {
  if (entries == nullptr) {
    // A fresh parsed tag: exactly the room expat reports, from the slabs.
    entries = static_cast<ZovaTagAttr*>(carver.Carve(BytesFor(extra)));
    capacity = static_cast<std::uint32_t>(extra);
  } else if (capacity - count < extra) {
    Grow(count + extra);
  }
}
