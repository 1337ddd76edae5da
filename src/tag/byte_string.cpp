#include "byte_string.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "tag_slab.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the byte string's layout assumes a little-endian machine"
#endif

namespace {

// A sized block: the capacity (the most bytes it holds, not counting the
// terminating zero) in a word in front of the bytes. A tight block: the
// bytes alone, in TightRoom(length) bytes. Either comes from the heap, or
// from a document's slabs while a parser or a clone stores text.
constexpr std::size_t kHead = sizeof(std::size_t);
constexpr std::size_t kTightUnit = 8;

// The room of a tight block for `length` bytes and their terminating zero.
// A tight string's capacity is one less: a string that shrank or grew in
// place within it still has its length in the same or a smaller block of
// this size, so the capacity derived from the length never exceeds the room.
constexpr std::size_t TightRoom(std::size_t length) {
  return (length + kTightUnit) / kTightUnit * kTightUnit;
}

// The longest string: its block's size must not overflow, and its length
// must leave the place and the flags of the length word free.
constexpr std::uint64_t kLengthLimit = (std::uint64_t{1} << 53) - 1;
constexpr std::size_t kHalfAddressSpace = static_cast<std::size_t>(-1) / 2;
constexpr std::size_t kLongest =
    (kHalfAddressSpace < kLengthLimit ? kHalfAddressSpace : static_cast<std::size_t>(kLengthLimit)) - kHead -
    kTightUnit;

void CheckLength(std::size_t length) {
  if (length > kLongest) throw std::length_error("string too long");
}

char* NewSizedBlock(std::size_t capacity) {
  CheckLength(capacity);
  char* const start = static_cast<char*>(AllocateBlock(kHead + capacity + 1));
  std::memcpy(start, &capacity, sizeof capacity);
  return start + kHead;
}

char* NewTightBlock(std::size_t length) {
  CheckLength(length);
  return static_cast<char*>(AllocateBlock(TightRoom(length)));
}

// The same cut from the carver's slabs, its place set.
char* NewTightBlock(std::size_t length, TagCarver& carver, BlockPlace& place) {
  CheckLength(length);
  return static_cast<char*>(carver.CarvePlaced(TightRoom(length), place));
}

std::size_t CapacityOf(const char* bytes) noexcept {
  std::size_t capacity;
  std::memcpy(&capacity, bytes - kHead, sizeof capacity);
  return capacity;
}

}  // namespace

[[gnu::noinline]] void ByteString::SetLong(const char* text) {
  SetOutOfLine(text, kInline + 1 + std::strlen(text + kInline + 1));
}

[[gnu::noinline]] void ByteString::SetLong(const char* text, TagCarver& carver) {
  SetOutOfLine(text, kInline + 1 + std::strlen(text + kInline + 1), carver);
}

std::size_t ByteString::CarvedCopyBytes() const noexcept {
  return IsInline() ? 0 : CarvedPlacedBytes(TightRoom(size()));
}

void ByteString::SetOutOfLine(const char* bytes, std::size_t length) {
  char* const block = NewTightBlock(length);
  std::memcpy(block, bytes, length);
  block[length] = '\0';
  store.outOfLine.bytes = block;
  store.outOfLine.length = length | kOutOfLineFlag | kTightFlag;
}

void ByteString::SetOutOfLine(const char* bytes, std::size_t length, TagCarver& carver) {
  BlockPlace place = kWorded;
  char* const block = NewTightBlock(length, carver, place);
  std::memcpy(block, bytes, length);
  block[length] = '\0';
  store.outOfLine.bytes = block;
  store.outOfLine.length = length | kOutOfLineFlag | kTightFlag | PlaceBits(place);
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  if (this != &other) {
    Free();
    store = other.store;
    other.MakeEmpty();
  }
  return *this;
}

std::size_t ByteString::Capacity() const noexcept {
  if (IsInline()) return kInline;
  return IsTight() ? TightRoom(size()) - 1 : CapacityOf(store.outOfLine.bytes);
}

char* ByteString::BlockStart() const noexcept {
  return IsTight() ? store.outOfLine.bytes : store.outOfLine.bytes - kHead;
}

void ByteString::Adopt(char* block, std::size_t length, std::uint64_t form) noexcept {
  Free();
  block[length] = '\0';
  store.outOfLine.bytes = block;
  store.outOfLine.length = length | kOutOfLineFlag | form;
}

void ByteString::FreeOutOfLine() noexcept {
  if (!IsHeld()) FreeBlock(BlockStart(), Place());
}

void ByteString::FreeBlockInto(BlockFreer& freer) noexcept { freer.Free(BlockStart(), Place()); }

void ByteString::SetHeld(const char* bytes, std::size_t length, char* room) noexcept {
  std::memcpy(room, bytes, length);
  room[length] = '\0';
  store.outOfLine.bytes = room;
  store.outOfLine.length = length | kOutOfLineFlag | kTightFlag | kHeldFlag;
}

std::size_t ByteString::HeldBytes(std::size_t length) noexcept { return TightRoom(length); }

void ByteString::assign(const char* text) { assign(text, text == nullptr ? 0 : std::strlen(text)); }

void ByteString::assign(const char* bytes, std::size_t length) {
  if (length <= kInline && IsInline()) {
    if (length != 0) std::memmove(store.inlineBytes, bytes, length);  // they may lie in this string
    store.inlineBytes[length] = '\0';
    store.inlineBytes[kInline] = static_cast<char>(kInline - length);
    return;
  }
  if (length <= kInline) {
    // The bytes may lie in this string's own block: copy them out first.
    char copy[kInline + 1];
    if (length != 0) std::memcpy(copy, bytes, length);
    Free();
    SetInline(copy, length);
    return;
  }
  if (!IsInline() && length <= Capacity()) {
    // In place, in either form: a tight block's capacity is its room.
    std::memmove(store.outOfLine.bytes, bytes, length);
    TruncateOutOfLine(length);
    return;
  }
  char* const block = NewTightBlock(length);
  std::memcpy(block, bytes, length);  // the old storage still holds them
  Adopt(block, length, kTightFlag);
}

void ByteString::append(const char* bytes, std::size_t length, TagCarver& carver) {
  // The first text of a parsed element gets a block of exactly its size
  // from the document's slabs; later text grows it on the heap.
  if (length <= kInline || !empty()) {
    append(bytes, length);
    return;
  }
  BlockPlace place = kWorded;
  char* const block = NewTightBlock(length, carver, place);
  std::memcpy(block, bytes, length);
  Adopt(block, length, kTightFlag | PlaceBits(place));
}

void ByteString::append(const char* bytes, std::size_t length) {
  if (length == 0) return;
  const std::size_t old = size();
  if (length > kLongest - old) throw std::length_error("string too long");
  const std::size_t total = old + length;
  const std::size_t capacity = Capacity();
  if (total <= capacity) {
    char* const start = IsInline() ? store.inlineBytes : store.outOfLine.bytes;
    std::memmove(start + old, bytes, length);
    start[total] = '\0';
    if (IsInline()) {
      store.inlineBytes[kInline] = static_cast<char>(kInline - total);
    } else {
      // Within a tight block's room, the longer length still derives a
      // capacity inside it.
      store.outOfLine.length = total | (store.outOfLine.length & ~kLengthBits);
    }
    return;
  }
  // Growing: into a sized block, at least doubling, so that many appends
  // cost linear time.
  const std::size_t doubled = capacity > kLongest / 2 ? total : 2 * capacity;
  const std::size_t grown = total > doubled ? total : doubled;
  if (!IsInline() && !IsTight()) {
    // A sized block is always one of its own on the heap: it grows in
    // place where the heap allows. Bytes that lie in it move with it.
    char* const start = store.outOfLine.bytes;
    const std::uintptr_t at =
        reinterpret_cast<std::uintptr_t>(bytes) - reinterpret_cast<std::uintptr_t>(start);
    const bool inside = at < old;
    CheckLength(grown);
    char* const block = static_cast<char*>(GrowBlock(start - kHead, kHead + old, kHead + grown + 1)) + kHead;
    std::memcpy(block - kHead, &grown, sizeof grown);
    std::memmove(block + old, inside ? block + at : bytes, length);
    block[total] = '\0';
    store.outOfLine.bytes = block;
    store.outOfLine.length = total | kOutOfLineFlag;
    return;
  }
  char* const block = NewSizedBlock(grown);
  std::memcpy(block, data(), old);
  std::memcpy(block + old, bytes, length);  // the old storage still holds them
  Adopt(block, total, 0);
}

void ByteString::swap(ByteString& other) noexcept {
  const Store kept = store;
  store = other.store;
  other.store = kept;
}
