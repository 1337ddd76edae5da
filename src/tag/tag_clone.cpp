// Deep copies. The copy is built depth first, children in order, without
// recursion: the copy's own lists show how far each level has got (the next
// source child to copy is the one at the copy's current child count), and
// `parent` leads back up both trees at once.
#include "zova_tag.h"

namespace {

ZovaTag* CopyNode(const ZovaTag& source, TagCarver& carver) {
  ZovaTag* copy = new (carver) ZovaTag();
  try {
    copy->value = source.value;
    copy->name = source.name;
    copy->attrs.CopyFrom(source.attrs, carver);
    copy->subTags.reserve(source.subTags.size());
  } catch (...) {
    delete copy;
    throw;
  }
  return copy;
}

}  // namespace

ZovaTag* ZovaTag::Clone() const {
  TagCarver carver;  // the copy's tags share slabs
  ZovaTag* const root = CopyNode(*this, carver);
  try {
    const ZovaTag* source = this;
    ZovaTag* copy = root;
    while (true) {
      const std::size_t next = copy->subTags.size();
      if (next < source->subTags.size()) {
        const ZovaTag* sourceChild = source->subTags[next];
        ZovaTag* childCopy = CopyNode(*sourceChild, carver);
        copy->subTags.push_back(childCopy);  // reserved by CopyNode
        childCopy->parent = copy;
        source = sourceChild;
        copy = childCopy;
        continue;
      }
      if (source == this) break;
      source = source->parent;
      copy = copy->parent;
    }
  } catch (...) {
    delete root;
    throw;
  }
  return root;
}
