// The attribute list.
#include "../tag/zova_tag.h"
#include "export_guard.h"

extern "C" {

BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttr(ZovaTag* tag, const char* name) {
  return tag == nullptr ? nullptr : tag->attrs.GetAttr(name);
}

BKZOVA_API int BKZOVA_CALL bkSetZovaTagAttr(ZovaTag* tag, const char* name, const char* value) {
  if (tag == nullptr) return 0;
  // The lambda borrows the parameters by reference, which holds because Guarded runs it before
  // returning. A 0 can mean a null tag, a false from SetAttr or an allocation that failed, and the
  // caller cannot tell which.
  return Guarded(0, [&] { return Truth(tag->attrs.SetAttr(name, value)); });
}

BKZOVA_API int BKZOVA_CALL bkDelZovaTagAttr(ZovaTag* tag, const char* name) {
  return tag == nullptr ? 0 : Truth(tag->attrs.DelAttr(name));
}

BKZOVA_API int BKZOVA_CALL bkClearZovaTagAttr(ZovaTag* tag) {
  return tag == nullptr ? 0 : Truth(tag->attrs.ClearAttr());
}

// A null tag counts as empty, so a caller's loop from 0 up to the count makes no pass.
BKZOVA_API int BKZOVA_CALL bkGetZovaTagAttrCount(ZovaTag* tag) {
  return tag == nullptr ? 0 : tag->attrs.GetAttrCount();
}

BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttrName(ZovaTag* tag, int index) {
  // The index is handed on as it came, negative included: which ones are valid is decided by the
  // attribute list, not here.
  return tag == nullptr ? nullptr : tag->attrs.GetAttrName(index);
}

BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttrValue(ZovaTag* tag, int index) {
  return tag == nullptr ? nullptr : tag->attrs.GetAttrValue(index);
}

BKZOVA_API int BKZOVA_CALL bkSetZovaTagAttrNameValue(ZovaTag* tag, int index, const char* name,
                                                     const char* value) {
  if (tag == nullptr) return 0;
  return Guarded(0, [&] { return Truth(tag->attrs.SetAttrNameValue(index, name, value)); });
}

BKZOVA_API int BKZOVA_CALL bkAddZovaTagAttr(ZovaTag* tag, const char* name, const char* value) {
  if (tag == nullptr) return 0;
  return Guarded(0, [&] { return Truth(tag->attrs.AddAttr(name, value)); });
}

BKZOVA_API int BKZOVA_CALL bkRemoveZovaTagAttr(ZovaTag* tag, int index) {
  return tag == nullptr ? 0 : Truth(tag->attrs.RemoveAttr(index));
}

}  // extern "C"
