#include "name_ref.h"

#include <cstring>

#include "tag_slab.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the name's layout assumes a little-endian machine"
#endif

// Blocks of the heap and of slabs are aligned to 8, which leaves the two low
// bits of an address to the form.
static_assert(kSlabAlignment % 8 == 0, "a name's bytes must be 8-byte aligned");

NameRef::NameRef(const char* text) {
  if (text == nullptr) {
    MakeEmpty();
    return;
  }
  if (CopyShort(text)) return;
  const std::size_t length = LongLength(text);
  char* const block = static_cast<char*>(AllocateBlock(StoredBytes(length)));
  std::memcpy(block, text, length + 1);
  TakeOwnBlock(block);
}

bool NameRef::Equals(const char* text, std::size_t length) const noexcept {
  if (IsInline()) {
    return static_cast<std::size_t>(bytes[0] >> 2) == length && std::memcmp(bytes + 1, text, length) == 0;
  }
  return length > kInline && std::strcmp(Address(), text) == 0;
}

void NameRef::FreeOwnBlock() noexcept { FreeBlock(const_cast<char*>(Address())); }

void NameRef::FreeOwnBlockInto(BlockFreer& freer) noexcept { freer.Free(const_cast<char*>(Address())); }
