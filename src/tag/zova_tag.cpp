#include "zova_tag.h"

ZovaTag::ZovaTag(const char* tagName) : value(), name(tagName ? tagName : ""), parent(nullptr) {}

ZovaTag::ZovaTag() : parent(nullptr) {}

ZovaTag::~ZovaTag() {
  ClearSubTag();
  attrs.ClearAttr();
}
