#include "zova_tag_attr_list.h"

#include <cstring>
#include <utility>

namespace {

bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

ZovaTagAttrList& ZovaTagAttrList::operator=(const ZovaTagAttrList& other) {
  if (this != &other) {
    // Copy first, so a failed copy leaves this list as it was.
    std::vector<ZovaTagAttr> copy(other.entries);
    entries.swap(copy);
  }
  return *this;
}

std::size_t ZovaTagAttrList::Find(const char* name) const {
  const std::size_t length = std::strlen(name);
  std::size_t index = 0;
  for (; index < entries.size(); ++index) {
    const std::string& stored = entries[index].name;
    if (stored.size() == length && std::memcmp(stored.data(), name, length) == 0) break;
  }
  return index;
}

const char* ZovaTagAttrList::GetAttr(const char* name) const {
  if (name == nullptr) return nullptr;
  const std::size_t index = Find(name);
  return index < entries.size() ? entries[index].value.c_str() : nullptr;
}

bool ZovaTagAttrList::SetAttr(const char* name, const char* value) {
  if (IsEmpty(name) || IsEmpty(value)) return false;
  const std::size_t index = Find(name);
  if (index < entries.size()) {
    entries[index].value.assign(value);
    return true;
  }
  return AddAttr(name, value);
}

bool ZovaTagAttrList::DelAttr(const char* name) {
  if (name == nullptr) return false;
  const std::size_t index = Find(name);
  if (index >= entries.size()) return false;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool ZovaTagAttrList::ClearAttr() {
  entries.clear();
  return true;
}

int ZovaTagAttrList::GetAttrCount() const { return static_cast<int>(entries.size()); }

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
  std::string newName(name);
  std::string newValue(value);
  ZovaTagAttr& entry = entries[static_cast<std::size_t>(index)];
  entry.name.swap(newName);
  entry.value.swap(newValue);
  return true;
}

bool ZovaTagAttrList::AddAttr(const char* name, const char* value) {
  if (IsEmpty(name) || IsEmpty(value)) return false;
  // The entry is complete before it joins the list, so a failed append
  // leaves the list as it was.
  ZovaTagAttr entry{name, value};
  entries.push_back(std::move(entry));
  return true;
}

bool ZovaTagAttrList::RemoveAttr(int index) {
  if (!InRange(index)) return false;
  entries.erase(entries.begin() + index);
  return true;
}

void ZovaTagAttrList::Reserve(std::size_t count) { entries.reserve(entries.size() + count); }

void ZovaTagAttrList::AppendParsed(const char* name, const char* value) {
  if (value[0] == '\0') return;
  // Both strings are made straight from expat's bytes; the room reserved
  // beforehand lets the entry move in without a reallocation, so a failed
  // copy leaves the list as it was.
  entries.push_back(ZovaTagAttr{std::string(name), std::string(value)});
}
