// The reference model of the operations fuzz target: a plain tree of tags
// that the target edits alongside the library, by the rules of each export,
// and compares with the library's tree after every call.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bkZova.h"

struct ModelTag {
  std::string name;
  std::string value;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<ModelTag*> children;
  ModelTag* parent = nullptr;
  ZovaTag* real = nullptr;  // the library's tag that this one stands for
  bool alive = true;
};

class Model {
 public:
  static constexpr std::size_t kSlots = 8;
  // Bounds the size of all trees together, so clones cannot grow without end.
  static constexpr std::size_t kMostTags = 400;

  ~Model();  // frees every remaining root through the library

  ModelTag*& Slot(std::size_t index) { return slots[index % kSlots]; }
  std::size_t AliveTags() const { return alive; }

  ModelTag* NewRoot(ZovaTag* real, const char* name);
  // Mirrors a tree that the library built (a parse, a copy) as a new root.
  ModelTag* Mirror(ZovaTag* realRoot);

  static bool IsAncestorOrSelf(const ModelTag* candidate, const ModelTag* tag);
  static std::size_t SubtreeSize(const ModelTag* tag);

  void Insert(ModelTag* holder, std::size_t at, ModelTag* child);
  void Detach(ModelTag* child);  // leaves the tag a root
  void Free(ModelTag* tag);      // the tag with its subtree; clears slots

  // Compares every tree of the model with the library's; aborts on a
  // difference.
  void CheckAll() const;

 private:
  std::vector<std::unique_ptr<ModelTag>> tags;
  std::vector<ModelTag*> roots;
  ModelTag* slots[kSlots] = {};
  std::size_t alive = 0;
};
