/*
 * Edits and verifies a shadow tree whose nodes each pair with one library tag. The edits here
 * change the model alone, so the caller must make the matching library call for the two sides to
 * agree. Nodes are owned by `tags` and stay there after they are freed, while `roots` and the
 * child lists hold plain pointers that give the trees their shape. `CheckAll` starts from `roots`
 * and relies on every live node being reachable from there exactly once.
 */
#include "operations_model.h"

#include <algorithm>
#include <cstring>

#include "tree_checks.h"

Model::~Model() {
  // Deleting a root frees its whole subtree in the library, so held tags must not be deleted here
  // as well.
  for (ModelTag* root : roots) bkDeleteZovaTag(root->real);
}

ModelTag* Model::NewRoot(ZovaTag* real, const char* name) {
  // The node sits in its own allocation, so its pointer stays good when `tags` grows.
  tags.push_back(std::make_unique<ModelTag>());
  ModelTag* tag = tags.back().get();
  tag->name = name;
  tag->real = real;
  roots.push_back(tag);
  ++alive;
  return tag;
}

ModelTag* Model::Mirror(ZovaTag* realRoot) {
  ModelTag* root = NewRoot(realRoot, bkGetZovaTagName(realRoot));
  std::vector<ModelTag*> pending{root};
  while (!pending.empty()) {
    ModelTag* tag = pending.back();
    pending.pop_back();
    // Strings are copied, so later library edits cannot change what the model expects.
    tag->value = bkGetZovaTagValue(tag->real);
    for (int i = 0; i < bkGetZovaTagAttrCount(tag->real); ++i) {
      tag->attrs.emplace_back(bkGetZovaTagAttrName(tag->real, i), bkGetZovaTagAttrValue(tag->real, i));
    }
    for (int i = 0; i < bkGetZovaTagSubTagCount(tag->real); ++i) {
      ZovaTag* realChild = bkGetZovaTagSubTag(tag->real, i, 0);
      tags.push_back(std::make_unique<ModelTag>());
      ModelTag* child = tags.back().get();
      ++alive;
      child->name = bkGetZovaTagName(realChild);
      child->real = realChild;
      child->parent = tag;
      // Children are appended in index order; the stack visits the last one first, which does not
      // affect the stored order.
      tag->children.push_back(child);
      pending.push_back(child);
    }
  }
  return root;
}

bool Model::IsAncestorOrSelf(const ModelTag* candidate, const ModelTag* tag) {
  for (const ModelTag* up = tag; up != nullptr; up = up->parent) {
    if (up == candidate) return true;
  }
  return false;
}

std::size_t Model::SubtreeSize(const ModelTag* tag) {
  std::size_t count = 0;
  std::vector<const ModelTag*> pending{tag};
  while (!pending.empty()) {
    const ModelTag* next = pending.back();
    pending.pop_back();
    ++count;
    pending.insert(pending.end(), next->children.begin(), next->children.end());
  }
  return count;
}

// `at` must not exceed the number of children: with [a, b], 1 gives [a, child, b] and 2 appends.
// The old holder's list is not edited here, so a held child goes through `Detach` first.
void Model::Insert(ModelTag* holder, std::size_t at, ModelTag* child) {
  if (child->parent == nullptr) roots.erase(std::find(roots.begin(), roots.end(), child));
  holder->children.insert(holder->children.begin() + static_cast<std::ptrdiff_t>(at), child);
  child->parent = holder;
}

void Model::Detach(ModelTag* child) {
  auto& siblings = child->parent->children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), child));
  child->parent = nullptr;
  roots.push_back(child);
}

void Model::Free(ModelTag* tag) {
  if (tag->parent != nullptr) {
    // Detaching puts the tag among the roots, so the erase below serves held tags and roots alike.
    Detach(tag);
  }
  roots.erase(std::find(roots.begin(), roots.end(), tag));
  std::vector<ModelTag*> pending{tag};
  while (!pending.empty()) {
    ModelTag* next = pending.back();
    pending.pop_back();
    next->alive = false;
    next->real = nullptr;
    --alive;
    pending.insert(pending.end(), next->children.begin(), next->children.end());
  }
  // A slot may point at any depth of the freed subtree, so each is tested by its `alive` flag,
  // still readable because `tags` keeps the node.
  for (ModelTag*& slot : slots) {
    if (slot != nullptr && !slot->alive) slot = nullptr;
  }
}

namespace {

void CheckTag(const ModelTag& tag) {
  ZovaTag* real = tag.real;
  FUZZ_CHECK(tag.name == bkGetZovaTagName(real));
  FUZZ_CHECK(tag.value == bkGetZovaTagValue(real));
  FUZZ_CHECK(bkGetZovaTagParentTag(real) == (tag.parent ? tag.parent->real : nullptr));
  FUZZ_CHECK(static_cast<std::size_t>(bkGetZovaTagAttrCount(real)) == tag.attrs.size());
  for (std::size_t i = 0; i < tag.attrs.size(); ++i) {
    const int index = static_cast<int>(i);
    FUZZ_CHECK(tag.attrs[i].first == bkGetZovaTagAttrName(real, index));
    FUZZ_CHECK(tag.attrs[i].second == bkGetZovaTagAttrValue(real, index));
    // A by-name lookup reaches the first entry with the name.
    std::size_t first = 0;
    while (tag.attrs[first].first != tag.attrs[i].first) ++first;
    // Compares pointers, not text: with a=1, a=2 the lookup for the second entry must return the
    // very string of entry 0.
    FUZZ_CHECK(bkGetZovaTagAttr(real, tag.attrs[i].first.c_str()) ==
               bkGetZovaTagAttrValue(real, static_cast<int>(first)));
  }
  FUZZ_CHECK(static_cast<std::size_t>(bkGetZovaTagSubTagCount(real)) == tag.children.size());
  for (std::size_t i = 0; i < tag.children.size(); ++i) {
    FUZZ_CHECK(bkGetZovaTagSubTag(real, static_cast<int>(i), 0) == tag.children[i]->real);
  }
}

}  // namespace

void Model::CheckAll() const {
  std::size_t reached = 0;
  for (const ModelTag* root : roots) {
    FUZZ_CHECK(root->alive && root->parent == nullptr);
    std::vector<const ModelTag*> pending{root};
    while (!pending.empty()) {
      const ModelTag* tag = pending.back();
      pending.pop_back();
      ++reached;
      FUZZ_CHECK(tag->alive);
      CheckTag(*tag);
      pending.insert(pending.end(), tag->children.begin(), tag->children.end());
    }
  }
  // A live node missing from the lists leaves `reached` short, and one held by two lists is
  // counted twice.
  FUZZ_CHECK(reached == alive);
}
