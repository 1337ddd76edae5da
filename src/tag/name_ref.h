// The name of a tag or an attribute: 8 bytes, half a value's string, since
// names are short and repeat. A name of up to 6 bytes is held inline; a
// longer one is a reference to its bytes, which lie in one of two places:
//
// - held elsewhere: in the block of the tag itself (behind a created tag's
//   record), or in a slab of the tag's document, stored once for all the
//   tags of that slab that bear it (tree_builder.h). Such bytes are never
//   freed on their own: they go with the block or the slab, which outlive
//   every record that refers to them, since the tag whose name it is, or
//   whose attribute's, lies in that very block or slab;
// - a block of its own (heap or slab), which the name frees.
//
// Layout, little-endian: byte 0 tells the forms apart by its lowest bit.
// Inline, byte 0 is four times the length plus one and bytes 1..7 hold the text
// and its terminating zero. Otherwise the 8 bytes are the address of the
// bytes (8-byte aligned, so its two low bits are free), with bit 1 set for
// a block of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hints.h"

class BlockFreer;
class TreeBuilder;
struct ZovaTag;

class NameRef {
 public:
  // The most bytes held inline.
  static constexpr std::size_t kInline = 6;

  NameRef() noexcept { MakeEmpty(); }
  // A copy of `text` (null is empty): inline, or a heap block of its own.
  // Throws std::bad_alloc before anything is made.
  explicit NameRef(const char* text);
  NameRef(NameRef&& other) noexcept {
    BKZOVA_COPY_BYTES(bytes, other.bytes, sizeof bytes);
    other.MakeEmpty();
  }
  NameRef& operator=(NameRef&& other) noexcept {
    if (this != &other) {
      Free();
      BKZOVA_COPY_BYTES(bytes, other.bytes, sizeof bytes);
      other.MakeEmpty();
    }
    return *this;
  }
  NameRef(const NameRef&) = delete;
  NameRef& operator=(const NameRef&) = delete;
  ~NameRef() { Free(); }

  const char* c_str() const noexcept {
    return IsInline() ? reinterpret_cast<const char*>(bytes) + 1 : Address();
  }
  bool empty() const noexcept { return bytes[0] == 1; }
  // True when the name is `text`, whose length is `length`.
  bool Equals(const char* text, std::size_t length) const noexcept;
  void swap(NameRef& other) noexcept {
    unsigned char kept[sizeof bytes];
    BKZOVA_COPY_BYTES(kept, bytes, sizeof bytes);
    BKZOVA_COPY_BYTES(bytes, other.bytes, sizeof bytes);
    BKZOVA_COPY_BYTES(other.bytes, kept, sizeof bytes);
  }

  // For freeing a subtree: hands a block of its own to the freer. The name
  // goes with its record right after, without its destructor.
  void FreeInto(BlockFreer& freer) noexcept {
    if (BKZOVA_UNLIKELY(IsOwnBlock())) FreeOwnBlockInto(freer);
  }

  // The room that the bytes of a name of `length` bytes take outside it:
  // the bytes and their zero, in whole 8-byte units.
  static constexpr std::size_t StoredBytes(std::size_t length) { return (length + 8) / 8 * 8; }

 private:
  // The tree builder and the tag make the forms held elsewhere.
  friend class TreeBuilder;
  friend struct ZovaTag;

  // Copies a text of up to kInline bytes inline and returns true; for a
  // longer one, returns false with the name left to be overwritten.
  bool CopyShort(const char* text) noexcept {
    for (std::size_t count = 0; count <= kInline; ++count) {
      if (text[count] == '\0') {
        SetInlineLength(count);
        return true;
      }
      bytes[count + 1] = static_cast<unsigned char>(text[count]);
    }
    return false;
  }
  // The length of a text longer than kInline bytes: its two commonest
  // lengths byte by byte, a longer one by strlen.
  static std::size_t LongLength(const char* text) noexcept {
    if (text[kInline + 1] == '\0') return kInline + 1;
    if (text[kInline + 2] == '\0') return kInline + 2;
    return kInline + 3 + std::strlen(text + kInline + 3);
  }
  // Copies a text of `length` bytes, at most kInline, with its zero.
  void SetInline(const char* text, std::size_t length) noexcept {
    const std::size_t count = length + 1;
    if (count >= 4) {
      // Two words of 4, which overlap for fewer than 8 bytes.
      unsigned char head[4];
      unsigned char tail[4];
      BKZOVA_COPY_BYTES(head, text, 4);
      BKZOVA_COPY_BYTES(tail, text + count - 4, 4);
      BKZOVA_COPY_BYTES(bytes + 1, head, 4);
      BKZOVA_COPY_BYTES(bytes + 1 + count - 4, tail, 4);
    } else {
      for (std::size_t i = 0; i < count; ++i) bytes[i + 1] = static_cast<unsigned char>(text[i]);
    }
    bytes[0] = static_cast<unsigned char>(length * 4 + 1);
  }
  // Refers to bytes that live as long as the record: see the forms above.
  void HoldElsewhere(const char* stored) noexcept { SetAddress(stored, 0); }
  // Takes a block of its own (from AllocateBlock or a carver), freed with
  // FreeBlock.
  void TakeOwnBlock(char* block) noexcept { SetAddress(block, kOwnBlock); }
  // Copies the 8 bytes of an inline name; false for another form.
  bool CopyInline(const NameRef& other) noexcept {
    if (!other.IsInline()) return false;
    BKZOVA_COPY_BYTES(bytes, other.bytes, sizeof bytes);
    return true;
  }

  static constexpr std::uint64_t kOwnBlock = 2;
  static constexpr std::uint64_t kFormBits = 3;

  bool IsInline() const noexcept { return (bytes[0] & 1) != 0; }
  std::uint64_t Word() const noexcept {
    std::uint64_t word;
    BKZOVA_COPY_BYTES(&word, bytes, sizeof word);
    return word;
  }
  // Bit 1 is clear in an inline name's byte 0, so it alone tells.
  bool IsOwnBlock() const noexcept { return (bytes[0] & kOwnBlock) != 0; }
  const char* Address() const noexcept {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(Word() & ~kFormBits));
  }
  void SetAddress(const char* stored, std::uint64_t form) noexcept {
    const std::uint64_t word = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(stored)) | form;
    BKZOVA_COPY_BYTES(bytes, &word, sizeof word);
  }
  void SetInlineLength(std::size_t length) noexcept {
    bytes[0] = static_cast<unsigned char>(length * 4 + 1);
    bytes[length + 1] = 0;
  }
  void MakeEmpty() noexcept { SetInlineLength(0); }
  void Free() noexcept {
    if (IsOwnBlock()) FreeOwnBlock();
  }
  void FreeOwnBlock() noexcept;
  void FreeOwnBlockInto(BlockFreer& freer) noexcept;

  alignas(8) unsigned char bytes[8];
};

static_assert(sizeof(NameRef) == 8, "a name is meant to take 8 bytes");
