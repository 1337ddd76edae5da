#include "byte_string.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "tag_slab.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the byte string's layout assumes a little-endian machine"
#endif

namespace {

// A block: the capacity (the most bytes it holds, not counting the
// terminating zero) in a word in front of the bytes. It comes from the heap,
// or from a document's slabs while a parser stores text.
constexpr std::size_t kHead = sizeof(std::size_t);

char* NewBlock(std::size_t capacity, TagCarver* carver = nullptr) {
  if (capacity > static_cast<std::size_t>(-1) / 2 - kHead - 1) throw std::length_error("string too long");
  const std::size_t bytes = kHead + capacity + 1;
  char* const start = static_cast<char*>(carver != nullptr ? carver->Carve(bytes) : AllocateStorage(bytes));
  std::memcpy(start, &capacity, sizeof capacity);
  return start + kHead;
}

void FreeBlock(char* bytes) noexcept { ReleaseStorage(bytes - kHead); }

std::size_t CapacityOf(const char* bytes) noexcept {
  std::size_t capacity;
  std::memcpy(&capacity, bytes - kHead, sizeof capacity);
  return capacity;
}

}  // namespace

bool ByteString::CopyShort(const char* text) noexcept {
  // Copies while it looks for the end, so a short string is read once.
  if (text == nullptr) {
    MakeEmpty();
    return true;
  }
  std::size_t length = 0;
  for (; length < kInline; ++length) {
    if (text[length] == '\0') break;
    store.inlineBytes[length] = text[length];
  }
  if (length < kInline || text[kInline] == '\0') {
    store.inlineBytes[length] = '\0';
    store.inlineBytes[kInline] = static_cast<char>(kInline - length);
    return true;
  }
  return false;
}

[[gnu::noinline]] void ByteString::SetLong(const char* text) {
  SetOutOfLine(text, kInline + 1 + std::strlen(text + kInline + 1));
}

[[gnu::noinline]] void ByteString::SetLong(const char* text, TagCarver& carver) {
  SetOutOfLine(text, kInline + 1 + std::strlen(text + kInline + 1), carver);
}

ByteString::ByteString(const char* text) {
  if (!CopyShort(text)) SetLong(text);
}

ByteString::ByteString(const char* text, TagCarver& carver) {
  if (!CopyShort(text)) SetLong(text, carver);
}

std::size_t ByteString::CarvedCopyBytes() const noexcept {
  return IsInline() ? 0 : CarvedBytes(kHead + size() + 1);
}

void ByteString::SetOutOfLine(const char* bytes, std::size_t length) {
  char* const block = NewBlock(length);
  std::memcpy(block, bytes, length);
  block[length] = '\0';
  store.outOfLine.bytes = block;
  store.outOfLine.length = length | kOutOfLineFlag;
}

void ByteString::SetOutOfLine(const char* bytes, std::size_t length, TagCarver& carver) {
  char* const block = NewBlock(length, &carver);
  std::memcpy(block, bytes, length);
  block[length] = '\0';
  store.outOfLine.bytes = block;
  store.outOfLine.length = length | kOutOfLineFlag;
}

ByteString& ByteString::operator=(const ByteString& other) {
  if (this == &other) return *this;
  if (other.IsInline()) {
    Release();
    store = other.store;
  } else {
    assign(other.data(), other.size());
  }
  return *this;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  if (this != &other) {
    Release();
    store = other.store;
    other.MakeEmpty();
  }
  return *this;
}

std::size_t ByteString::Capacity() const noexcept {
  return IsInline() ? kInline : CapacityOf(store.outOfLine.bytes);
}

void ByteString::Adopt(char* block, std::size_t length) noexcept {
  Release();
  block[length] = '\0';
  store.outOfLine.bytes = block;
  store.outOfLine.length = length | kOutOfLineFlag;
}

void ByteString::FreeOutOfLine() noexcept { FreeBlock(store.outOfLine.bytes); }

void ByteString::ReleaseBlockInto(SlabReleaser& releaser) noexcept {
  releaser.Release(store.outOfLine.bytes - kHead);
}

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
    Release();
    SetInline(copy, length);
    return;
  }
  if (!IsInline() && length <= Capacity()) {
    std::memmove(store.outOfLine.bytes, bytes, length);
    store.outOfLine.bytes[length] = '\0';
    store.outOfLine.length = length | kOutOfLineFlag;
    return;
  }
  char* const block = NewBlock(length);
  std::memcpy(block, bytes, length);  // the old storage still holds them
  Adopt(block, length);
}

void ByteString::append(const char* bytes, std::size_t length, TagCarver& carver) {
  // The first text of a parsed element gets a block of exactly its size
  // from the document's slabs; later text grows it on the heap.
  if (length <= kInline || !empty()) {
    append(bytes, length);
    return;
  }
  char* const block = NewBlock(length, &carver);
  std::memcpy(block, bytes, length);
  Adopt(block, length);
}

void ByteString::append(const char* bytes, std::size_t length) {
  if (length == 0) return;
  const std::size_t old = size();
  if (length > static_cast<std::size_t>(-1) / 2 - old) throw std::length_error("string too long");
  const std::size_t total = old + length;
  if (total <= Capacity()) {
    char* const start = IsInline() ? store.inlineBytes : store.outOfLine.bytes;
    std::memmove(start + old, bytes, length);
    start[total] = '\0';
    if (IsInline()) {
      store.inlineBytes[kInline] = static_cast<char>(kInline - total);
    } else {
      store.outOfLine.length = total | kOutOfLineFlag;
    }
    return;
  }
  // Growing: at least doubling, so that many appends cost linear time.
  const std::size_t doubled = old > static_cast<std::size_t>(-1) / 4 ? total : 2 * Capacity();
  char* const block = NewBlock(total > doubled ? total : doubled);
  std::memcpy(block, data(), old);
  std::memcpy(block + old, bytes, length);  // the old storage still holds them
  Adopt(block, total);
}

void ByteString::swap(ByteString& other) noexcept {
  const Store kept = store;
  store = other.store;
  other.store = kept;
}
