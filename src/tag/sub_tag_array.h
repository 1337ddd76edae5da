// The storage of a tag's sub-tag list: a contiguous, growable array of
// pointers with the parts of std::vector's interface that the library uses.
// Its block comes from the heap, or, while a parser or a clone builds the
// tree, is cut from the document's slabs, which spares a heap allocation for
// nearly every tag that has children.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tag_slab.h"

struct ZovaTag;

class SubTagArray {
 public:
  using iterator = ZovaTag**;
  using const_iterator = ZovaTag* const*;

  SubTagArray() = default;
  ~SubTagArray() { ReleaseStorage(items); }
  SubTagArray(const SubTagArray&) = delete;
  SubTagArray& operator=(const SubTagArray&) = delete;

  std::size_t size() const { return count; }
  std::size_t capacity() const { return room; }
  bool empty() const { return count == 0; }
  ZovaTag*& operator[](std::size_t index) { return items[index]; }
  ZovaTag* operator[](std::size_t index) const { return items[index]; }
  iterator begin() { return items; }
  iterator end() { return items + count; }
  const_iterator begin() const { return items; }
  const_iterator end() const { return items + count; }
  ZovaTag*& back() { return items[count - 1]; }
  ZovaTag*& front() { return items[0]; }

  // The growing operations throw std::bad_alloc or std::length_error before
  // they change anything.
  void reserve(std::size_t wanted);                     // on the heap
  void reserve(std::size_t wanted, TagCarver& carver);  // from the carver
  void push_back(ZovaTag* child);
  iterator insert(iterator at, ZovaTag* child);
  iterator erase(iterator at);
  void pop_back() { --count; }

  // The room to grow to when the list is full: twice the present room, at
  // least four, at most the largest count.
  std::size_t GrownRoom() const;
  void clear() { count = 0; }

 private:
  void MoveTo(ZovaTag** storage, std::size_t newRoom) noexcept;

  // 32-bit counts keep the tag small; a list stops at kMaxListEntries
  // (list_limit.h), and one that would pass it is refused as a sequence
  // grown past its largest size.
  ZovaTag** items = nullptr;
  std::uint32_t count = 0;
  std::uint32_t room = 0;
};
