// The byte string of a tag's value and of an attribute's value (names are
// NameRef, name_ref.h): 16 bytes, with up to 15 bytes stored inline and
// longer strings in a block of their own. The bytes are always followed by
// a zero byte, so c_str() costs nothing. Short values, the common case in
// documents, need no allocation and half the room of a standard string.
//
// Layout: inline, bytes 0..14 hold the text and byte 15 holds 15 minus the
// length, which is the terminating zero when all 15 are used. Out of line,
// the first word points at the bytes and the last eight bytes hold the
// length with the top bit set; as byte 15 is the top byte on a
// little-endian machine, that bit tells the two forms apart.
//
// A long string's block has one of two forms. A tight block, the one that
// copies of a known text get (names and values as they are parsed, cloned
// or assigned), holds exactly the bytes rounded up to whole 8-byte units:
// its capacity follows from the length and is stored nowhere, which saves a
// word on each of the many long strings of a document. A block that grew by
// appending has slack, so its capacity sits in a word just in front of the
// bytes. The next bit of the length word tells them apart. A tight block
// cut from a document's slab has no word in front: the length word keeps
// its place (tag_slab.h) in eight bits below the flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "copy_few.h"
#include "hints.h"
#include "tag_slab.h"

class TreeBuilder;

class ByteString {
 public:
  ByteString() noexcept { MakeEmpty(); }
  // Up to the first zero byte; null is empty.
  explicit ByteString(const char* text) {
    if (!CopyShort(text)) SetLong(text);
  }
  ByteString(ByteString&& other) noexcept : store(other.store) { other.MakeEmpty(); }
  // Copies go through assign, or the tree builder's: a silent deep copy
  // would hide an allocation that can fail.
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;
  ByteString& operator=(ByteString&& other) noexcept;
  ~ByteString() { Free(); }

  const char* c_str() const noexcept { return data(); }
  const char* data() const noexcept { return IsInline() ? store.inlineBytes : store.outOfLine.bytes; }
  std::size_t size() const noexcept {
    return IsInline() ? kInline - static_cast<unsigned char>(store.inlineBytes[kInline])
                      : static_cast<std::size_t>(store.outOfLine.length & kLengthBits);
  }
  bool empty() const noexcept { return size() == 0; }

  // Each replaces or extends the bytes; the given bytes may lie inside this
  // string. A failure to allocate leaves the string as it was.
  void assign(const char* text);
  void assign(const char* bytes, std::size_t length);
  void append(const char* bytes, std::size_t length);
  void swap(ByteString& other) noexcept;

  // For freeing a subtree: hands a long string's block to the freer. The
  // string is freed with its record right after, without its destructor.
  void FreeInto(BlockFreer& freer) noexcept {
    // One test of byte 15, the flags' byte, for both forms without a block
    // of their own: inline (its top bit clear) and held in the tag's block.
    constexpr unsigned kFlags = static_cast<unsigned>((kOutOfLineFlag | kHeldFlag) >> 56);
    constexpr unsigned kBlock = static_cast<unsigned>(kOutOfLineFlag >> 56);
    if ((static_cast<unsigned char>(store.inlineBytes[kInline]) & kFlags) == kBlock) FreeBlockInto(freer);
  }

 private:
  // The tree builder (tree_builder.h) alone cuts strings from slabs and
  // writes runs of text into them.
  friend class TreeBuilder;

  // A long string's block is cut from the carver's slabs.
  ByteString(const char* text, TagCarver& carver) {
    if (!CopyShort(text)) SetLong(text, carver);
  }
  // A copy whose long block, a tight one, is cut from the carver's slabs;
  // CarvedCopyBytes is the slab room that it takes.
  ByteString(const ByteString& other, TagCarver& carver) : store(other.store) {
    if (!other.IsInline()) SetOutOfLine(other.data(), other.size(), carver);
  }
  std::size_t CarvedCopyBytes() const noexcept;
  // The same two for an empty string that is already made: it becomes the
  // copy, or the text.
  void CopyCarved(const ByteString& other, TagCarver& carver) {
    if (other.IsInline()) {
      store = other.store;
    } else {
      SetOutOfLine(other.data(), other.size(), carver);
    }
  }
  void SetCarved(const char* text, TagCarver& carver) {
    if (!CopyShort(text)) SetLong(text, carver);
  }
  // An empty string becomes the `length` bytes (more than fit inline),
  // written with their zero into `room` (TightRoom(length) bytes in the
  // block of this string's tag), which it never frees.
  void SetHeld(const char* bytes, std::size_t length, char* room) noexcept;
  // The room that SetHeld takes for `length` bytes.
  static std::size_t HeldBytes(std::size_t length) noexcept;
  // Appends to an empty string: a long text gets a tight block of exactly
  // its size from the carver's slabs; otherwise as append.
  void append(const char* bytes, std::size_t length, TagCarver& carver);
  // For runs of text, which never lie inside this string: a run that fits
  // the room of a block grown by appending (the form that a long text of
  // many runs ends up in) is copied straight into it; any other goes
  // through append.
  void AppendRun(const char* bytes, std::size_t length) {
    if (!AppendInRoom(bytes, length)) append(bytes, length);
  }
  // Drops the trailing bytes for which `drop` holds; keeps the storage.
  template <typename Predicate>
  void TrimEnd(Predicate drop) noexcept {
    if (IsInline()) {
      std::size_t length = size();
      while (length > 0 && drop(store.inlineBytes[length - 1])) --length;
      TruncateInline(length);
      return;
    }
    // Out of line, the form tested once: the length word keeps its flags
    // when only its length goes down.
    char* const start = store.outOfLine.bytes;
    const std::size_t old = static_cast<std::size_t>(store.outOfLine.length & kLengthBits);
    std::size_t length = old;
    while (length > 0 && drop(start[length - 1])) --length;
    if (length == old) return;
    start[length] = '\0';
    store.outOfLine.length -= old - length;
  }

  static constexpr std::size_t kInline = 15;
  static constexpr std::uint64_t kOutOfLineFlag = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kTightFlag = std::uint64_t{1} << 62;  // a block without a capacity word
  // Tight bytes in the block of the string's own tag, which go with it.
  static constexpr std::uint64_t kHeldFlag = std::uint64_t{1} << 61;
  // The place of a block cut from a slab; kWorded for any other block.
  static constexpr unsigned kPlaceShift = 53;
  static constexpr std::uint64_t kLengthBits = (std::uint64_t{1} << kPlaceShift) - 1;
  static constexpr std::uint64_t PlaceBits(BlockPlace place) noexcept {
    return static_cast<std::uint64_t>(place) << kPlaceShift;
  }
  BlockPlace Place() const noexcept {  // when out of line
    return static_cast<BlockPlace>(store.outOfLine.length >> kPlaceShift);
  }

  bool IsInline() const noexcept {
    return (static_cast<unsigned char>(store.inlineBytes[kInline]) & 0x80) == 0;
  }
  std::size_t Capacity() const noexcept;
  void MakeEmpty() noexcept {
    store.inlineBytes[0] = '\0';
    store.inlineBytes[kInline] = static_cast<char>(kInline);
  }
  // Both take bytes outside this string and overwrite it without freeing.
  void SetInline(const char* bytes, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) store.inlineBytes[i] = bytes[i];
    store.inlineBytes[length] = '\0';
    store.inlineBytes[kInline] = static_cast<char>(kInline - length);
  }
  // True, having appended the bytes, when this string is a block with a
  // capacity word and they fit its room; false, with nothing changed,
  // otherwise.
  bool AppendInRoom(const char* bytes, std::size_t length) noexcept {
    const std::uint64_t word = store.outOfLine.length;
    if ((word & (kOutOfLineFlag | kTightFlag)) != kOutOfLineFlag) return false;
    char* const start = store.outOfLine.bytes;
    const std::size_t old = static_cast<std::size_t>(word & kLengthBits);
    std::size_t capacity;
    BKZOVA_COPY_BYTES(&capacity, start - sizeof capacity, sizeof capacity);
    if (length > capacity - old) return false;
    CopyFewBytes(start + old, bytes, length);
    start[old + length] = '\0';
    store.outOfLine.length = word + length;  // the flags stay as they were
    return true;
  }
  void SetOutOfLine(const char* bytes, std::size_t length);
  void SetOutOfLine(const char* bytes, std::size_t length, TagCarver& carver);
  // Shorten an inline or an out-of-line string to `length` bytes, no more
  // than it holds. Each is called where the form is known: a compiler that
  // cannot see the form through a store into the bytes would otherwise take
  // an out-of-line length to the inline bytes.
  void TruncateInline(std::size_t length) noexcept {
    store.inlineBytes[length] = '\0';
    store.inlineBytes[kInline] = static_cast<char>(kInline - length);
  }
  void TruncateOutOfLine(std::size_t length) noexcept {
    // A tight block stays tight: the capacity that a shorter length gives
    // is never more than the block holds.
    store.outOfLine.bytes[length] = '\0';
    store.outOfLine.length = length | (store.outOfLine.length & ~kLengthBits);
  }
  // Stores a zero-terminated text of up to 15 bytes inline and returns
  // true; false for a longer one, leaving this string to be overwritten.
  bool CopyShort(const char* text) noexcept {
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
  // The two long cases: a text of more than 15 bytes, out of line so that
  // the short path stays small.
  void SetLong(const char* text);
  void SetLong(const char* text, TagCarver& carver);
  // Frees the old block; `form` is kTightFlag, with the place of a block
  // cut from a slab, for a tight block, else 0.
  void Adopt(char* block, std::size_t length, std::uint64_t form) noexcept;
  bool IsTight() const noexcept { return (store.outOfLine.length & kTightFlag) != 0; }  // when out of line
  char* BlockStart() const noexcept;  // what the block's allocation returned
  void Free() noexcept {
    if (!IsInline()) FreeOutOfLine();
  }
  bool IsHeld() const noexcept { return (store.outOfLine.length & kHeldFlag) != 0; }  // when out of line
  void FreeOutOfLine() noexcept;
  void FreeBlockInto(BlockFreer& freer) noexcept;

  union Store {
    char inlineBytes[kInline + 1];
    struct {
      char* bytes;
      alignas(8) std::uint64_t length;  // with kOutOfLineFlag and the form; always bytes 8..15
    } outOfLine;
  } store;
};

static_assert(sizeof(ByteString) == 16, "a byte string is meant to take 16 bytes");
