// The attribute list of one tag: an ordered, growable array of name/value
// pairs held by value. Names are compared by exact bytes; by-name operations
// reach the first entry with that name. No entry ever holds an empty name or
// an empty value: every storing operation checks its strings before it
// changes anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ZovaTagAttr {
  std::string name;
  std::string value;
};

class ZovaTagAttrList {
 public:
  ZovaTagAttrList() = default;
  ZovaTagAttrList(const ZovaTagAttrList&) = default;
  ZovaTagAttrList& operator=(const ZovaTagAttrList& other);

  const char* GetAttr(const char* name) const;
  bool SetAttr(const char* name, const char* value);
  bool DelAttr(const char* name);
  bool ClearAttr();
  int GetAttrCount() const;
  const char* GetAttrName(int index) const;
  const char* GetAttrValue(int index) const;
  bool SetAttrNameValue(int index, const char* name, const char* value);
  bool AddAttr(const char* name, const char* value);
  bool RemoveAttr(int index);

  // For the document builder: room for `count` more entries, then appends
  // that skip every search and check except the empty value. Names and
  // values come from expat, which never reports an empty name and refuses a
  // start tag that repeats one.
  void Reserve(std::size_t count);
  void AppendParsed(const char* name, const char* value);

 private:
  // Index of the first entry named `name`, or entries.size() when none.
  std::size_t Find(const char* name) const;
  bool InRange(int index) const {
    return static_cast<unsigned>(index) < static_cast<unsigned>(entries.size());
  }

  std::vector<ZovaTagAttr> entries;
};
