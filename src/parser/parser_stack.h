// A stack of plain values for the parser. Unlike a vector, room is made by
// one call and filled by another that tests nothing, and the top is a
// pointer of its own: the parser tests for room before it makes a tag,
// pushes the tag without a second test once it exists, and reaches the
// innermost entry with one load.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

template <typename Entry>
class ParserStack {
  static_assert(std::is_trivially_copyable<Entry>::value && std::is_trivially_destructible<Entry>::value,
                "entries are moved by copying their bytes and never destroyed");

 public:
  ParserStack() = default;
  ~ParserStack() { ::operator delete(first); }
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
    Entry* const grown = static_cast<Entry*>(::operator new(room * sizeof(Entry)));
    if (count != 0) std::memcpy(static_cast<void*>(grown), first, count * sizeof(Entry));
    ::operator delete(first);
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
  Entry* first = nullptr;
  Entry* top = nullptr;
  Entry* limit = nullptr;
};
