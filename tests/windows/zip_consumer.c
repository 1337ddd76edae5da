/* A program built from the Windows zip alone: the header and one of its two
   import libraries. It needs no C runtime, so that it links with Microsoft's
   kind of linker as well as with MinGW's. Exit code 0 when every step gave the
   expected result, otherwise the number of the step that did not. */
#include "bkZova.h"

static int Same(const char* a, const char* b) {
  if (a == 0 || b == 0) return 0;
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

static int UseTheLibrary(void) {
  static const char document[] = "<order id=\"7\"><line>first</line><line>second</line></order>";
  ZovaParser* parser = bkCreateZovaParser();
  ZovaTag* root;
  ZovaTag* copy;
  ZovaTag* line;
  if (parser == 0) return 1;
  if (bkParserZovaBuffer(parser, document, 20, 0) != 1) return 2;
  if (bkParserZovaBuffer(parser, document + 20, (int)sizeof document - 21, 1) != 1) return 3;
  root = bkGetParserZova(parser, 1);
  bkDeleteZovaParser(parser);
  if (root == 0 || !Same(bkGetZovaTagName(root), "order")) return 4;
  if (!Same(bkGetZovaTagAttr(root, "id"), "7")) return 5;
  if (bkGetZovaTagSubTagCount(root) != 2) return 6;
  line = bkGetZovaTagSubTag(root, 1, 0);
  if (!Same(bkGetZovaTagValue(line), "second") || bkGetZovaTagParentTag(line) != root) return 7;
  if (bkSetZovaTagAttr(line, "qty", "3") != 1 || !Same(bkGetZovaTagAttrValue(line, 0), "3")) return 8;
  copy = bkCloneZovaTag(root);
  if (copy == 0 || bkGetZovaTagSubTagCount(copy) != 2) return 9;
  if (bkDelZovaTagSubTag(root, line) != 1 || bkGetZovaTagSubTagCount(copy) != 2) return 10;
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(root);
  return 0;
}

#if defined(_MSC_VER)
/* The default entry point of a console program; no runtime is linked. */
int mainCRTStartup(void) { return UseTheLibrary(); }
#else
int main(void) { return UseTheLibrary(); }
#endif
