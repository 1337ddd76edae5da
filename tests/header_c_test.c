/* Proves that the public header is plain C and that the exports link from a
   C program. */
#include <stdio.h>
#include <string.h>

#include "bkZova.h"

/* The checks run in order and gather in ok through &=, so a failed comparison does not stop the
   later ones; the exit status is 0 only when all of them held. */
int main(void) {
  static const char doc[] = "<a x=\"1\"><b>hi</b></a>";
  ZovaParser* parser = bkCreateZovaParser();
  ZovaTag* root;
  ZovaTag* copy;
  int ok = 1;
  if (parser == NULL) return 1;
  ok &= bkParserZovaBuffer(parser, doc, (int)strlen(doc), 1) == 1;
  /* Taken with 1, the root outlives the parser deleted next and is freed separately below. */
  root = bkGetParserZova(parser, 1);
  bkDeleteZovaParser(parser);
  ok &= root != NULL && strcmp(bkGetZovaTagName(root), "a") == 0;
  ok &= strcmp(bkGetZovaTagAttr(root, "x"), "1") == 0;
  ok &= strcmp(bkGetZovaTagValue(bkGetZovaTagSubTag(root, 0, 0)), "hi") == 0;
  copy = bkCloneZovaTag(root);
  ok &= copy != NULL && bkGetZovaTagSubTagCount(copy) == 1;
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(root);
  ok &= bkGetZovaTagName(NULL) == NULL && bkCreateZovaTag("") == NULL;
  printf("%s\n", ok ? "header_c_test: ok" : "header_c_test: FAILED");
  return ok ? 0 : 1;
}
