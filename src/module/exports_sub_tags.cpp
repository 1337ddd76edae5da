// The sub-tag list.
#include "../tag/zova_tag.h"
#include "export_guard.h"

extern "C" {

BKZOVA_API int BKZOVA_CALL bkGetZovaTagSubTagCount(ZovaTag* tag) {
  return tag == nullptr ? 0 : static_cast<int>(tag->subTags.size());
}

BKZOVA_API ZovaTag* BKZOVA_CALL bkGetZovaTagSubTag(ZovaTag* tag, int index, int detach) {
  if (tag == nullptr) return nullptr;
  // A negative index becomes a huge unsigned value, -1 becoming 4294967295, so one comparison
  // refuses both ends.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(tag->subTags.size())) return nullptr;
  ZovaTag* const child = tag->subTags[static_cast<unsigned>(index)];
  if (detach != 0) {
    // Later children move down by one: once index 1 of four is detached, the old index 2 is found
    // at 1.
    tag->subTags.erase(tag->subTags.begin() + index);
    // With no parent left, bkDeleteZovaTag later frees the child without looking for it in a list.
    child->parent = nullptr;
  }
  return child;
}

BKZOVA_API ZovaTag* BKZOVA_CALL bkAddZovaTagSubTag(ZovaTag* tag, int position, ZovaTag* child) {
  if (tag == nullptr) return nullptr;
  return Guarded<ZovaTag*>(nullptr, [&] { return tag->AddSubTag(position, child); });
}

BKZOVA_API int BKZOVA_CALL bkDelZovaTagSubTag(ZovaTag* tag, ZovaTag* child) {
  if (tag == nullptr) return 0;
  if (!tag->DetachSubTag(child)) return 0;
  ZovaTag::Delete(child);
  return 1;
}

BKZOVA_API int BKZOVA_CALL bkClearZovaTagSubTag(ZovaTag* tag) {
  if (tag == nullptr) return 0;
  return Truth(tag->ClearSubTag());
}

}  // extern "C"
