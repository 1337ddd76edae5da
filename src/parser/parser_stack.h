// The parser's plain storage: stacks of values, and buffers of bytes (a run
// of text while it is collected, the bytes the feed keeps back).
//
// A stack of plain values for the parser. Unlike a vector, room is made by
// one call and filled by another that tests nothing, and the top is a
// pointer of its own: the parser tests for room before it makes a tag,
// pushes the tag without a second test once it exists, and reaches the
// innermost entry with one load. The entries are plain values, so a large
// stack grows in place where the heap can extend it (plain_block.h).
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "../tag/copy_few.h"
#include "../tag/plain_block.h"

template <typename Entry>
class ParserStack {
  static_assert(std::is_trivially_copyable<Entry>::value && std::is_trivially_destructible<Entry>::value,
                "entries are moved by copying their bytes and never destroyed");

 public:
  ParserStack() = default;
  ~ParserStack() { FreePlain(first, Bytes(static_cast<std::size_t>(limit - first))); }
  ParserStack(const ParserStack&) = delete;
  ParserStack& operator=(const ParserStack&) = delete;

  bool empty() const { return top == first; }
  std::size_t size() const { return static_cast<std::size_t>(top - first); }
  bool full() const { return top == limit; }
  Entry* begin() const { return first; }
  Entry* end() const { return top; }
  Entry& back() const { return top[-1]; }
  Entry& operator[](std::size_t index) const { return first[index]; }

  // Doubles the room, or makes room for `initial` entries when there is
  // none; throws std::bad_alloc before anything changes.
  void Grow(std::size_t initial) {
    const std::size_t count = size();
    const std::size_t room = first == nullptr ? initial : 2 * static_cast<std::size_t>(limit - first);
    if (room > static_cast<std::size_t>(-1) / 2 / sizeof(Entry)) throw std::bad_alloc();
    Entry* const grown = static_cast<Entry*>(
        GrowPlain(first, Bytes(static_cast<std::size_t>(limit - first)), Bytes(count), Bytes(room)));
    first = grown;
    top = grown + count;
    limit = grown + room;
  }
  // Into room known to be there.
  void PushReserved(const Entry& entry) { *top++ = entry; }
  void pop_back() { --top; }
  // Drops the entries from `count` on; keeps the room.
  void Truncate(std::size_t count) { top = first + count; }
  void clear() { top = first; }

 private:
  static std::size_t Bytes(std::size_t entries) { return entries * sizeof(Entry); }

  Entry* first = nullptr;
  Entry* top = nullptr;
  Entry* limit = nullptr;
};

// A plain buffer of bytes: the run of text that the parser collects, or the
// bytes the feed keeps back. Its append tests for room once and is inline,
// as most runs arrive in one piece; its room stays when it is cleared.
class ParserText {
 public:
  ParserText() = default;
  ~ParserText() { FreePlain(first, room); }
  ParserText(const ParserText&) = delete;
  ParserText& operator=(const ParserText&) = delete;

  const char* data() const { return first; }
  std::size_t size() const { return used; }
  std::size_t capacity() const { return room; }
  void clear() { used = 0; }
  // Gives the room back: the buffer is as new.
  void release() noexcept {
    FreePlain(first, room);
    first = nullptr;
    used = 0;
    room = 0;
  }
  // Room for `wanted` bytes in all; throws std::bad_alloc before anything
  // changes.
  void reserve(std::size_t wanted) {
    if (wanted > room) Resize(wanted);
  }
  void append(const char* bytes, std::size_t count) {
    if (count > room - used) {
      AppendGrowing(bytes, count);
      return;
    }
    // Counted first, so that the copy is the last step and needs nothing
    // kept across it.
    char* const to = first + used;
    used += count;
    CopyFewBytes(to, bytes, count);
  }

 private:
  // Appends into room for the bytes, at least twice the room there was.
  [[gnu::noinline]] void AppendGrowing(const char* bytes, std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / 2 - used) throw std::bad_alloc();
    const std::size_t wanted = used + count;
    const std::size_t doubled = room > static_cast<std::size_t>(-1) / 4 ? wanted : 2 * room;
    Resize(wanted > doubled ? wanted : doubled);
    std::memcpy(first + used, bytes, count);
    used += count;
  }
  void Resize(std::size_t wanted) {
    first = static_cast<char*>(GrowPlain(first, room, used, wanted));
    room = wanted;
  }

  char* first = nullptr;
  std::size_t used = 0;
  std::size_t room = 0;
};
