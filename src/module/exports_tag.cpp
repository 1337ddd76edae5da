// Creating, deleting and reading a tag.
#include "../tag/zova_tag.h"
#include "export_guard.h"

extern "C" {

BKZOVA_API ZovaTag* BKZOVA_CALL bkCreateZovaTag(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  return Guarded<ZovaTag*>(nullptr, [&] { return ZovaTag::Create(name); });
}

BKZOVA_API void BKZOVA_CALL bkDeleteZovaTag(ZovaTag* tag) {
  if (tag == nullptr) return;
  // A held tag leaves its holder's list first, so the holder never keeps an
  // entry for a freed tag; a parser's root hold lets go of its root so.
  if (tag->parent != nullptr) tag->parent->DetachSubTag(tag);
  ZovaTag::Delete(tag);
}

BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagName(ZovaTag* tag) {
  return tag == nullptr ? nullptr : tag->name.c_str();
}

BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagValue(ZovaTag* tag) {
  return tag == nullptr ? nullptr : tag->value.c_str();
}

BKZOVA_API int BKZOVA_CALL bkSetZovaTagValue(ZovaTag* tag, const char* value) {
  if (tag == nullptr) return 0;
  return Guarded(0, [&] {
    // assign copes with bytes that lie inside the current value.
    tag->value.assign(value == nullptr ? "" : value);
    return 1;
  });
}

BKZOVA_API ZovaTag* BKZOVA_CALL bkGetZovaTagParentTag(ZovaTag* tag) {
  return tag == nullptr ? nullptr : tag->VisibleParent();
}

BKZOVA_API ZovaTag* BKZOVA_CALL bkCloneZovaTag(ZovaTag* tag) {
  if (tag == nullptr) return nullptr;
  return Guarded<ZovaTag*>(nullptr, [&] { return tag->Clone(); });
}

}  // extern "C"
