/* walk_edit: parses an XML file in chunks with bkZova, prints its tree,
   edits it (an attribute, a value, a moved sub-tree), clones it, checks that
   the copy is independent, and frees everything.

   usage: walk_edit FILE [CHUNK_BYTES]

   Exits 0 when every step did what the library promises, 1 when one did not,
   2 when the file cannot be read or is not a well-formed document. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bkZova.h"

static int failures = 0;

static void expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "walk_edit: unexpected: %s\n", what);
    ++failures;
  }
}

/* Feeds the file to a parser chunk by chunk; any split point works, even
   inside a tag or a multi-byte character. Returns the root, detached so that
   it is the caller's alone, or null when the document is not well-formed. */
static ZovaTag* parse_file(FILE* file, size_t chunk_bytes) {
  ZovaParser* parser = bkCreateZovaParser();
  char* chunk = malloc(chunk_bytes);
  ZovaTag* root = NULL;
  int ok = parser != NULL && chunk != NULL;
  while (ok) {
    size_t got = fread(chunk, 1, chunk_bytes, file);
    int last = got < chunk_bytes;
    ok = bkParserZovaBuffer(parser, chunk, (int)got, last);
    if (last) break;
  }
  /* A failed buffer has already freed whatever the parser had built. */
  if (ok) root = bkGetParserZova(parser, 1);
  bkDeleteZovaParser(parser); /* never frees a root it handed out */
  free(chunk);
  return root;
}

/* Prints a tag, its attributes in order and its value, then its sub-tags.
   Every string printed is borrowed from the tree: no copy, nothing to free.
   Recursion keeps the example short; a program that must take documents of
   any depth walks with an explicit stack, as the library itself does. */
static void print_tree(ZovaTag* tag, int depth) {
  int i;
  printf("%*s%s", depth * 2, "", bkGetZovaTagName(tag));
  for (i = 0; i < bkGetZovaTagAttrCount(tag); ++i)
    printf(" %s=\"%s\"", bkGetZovaTagAttrName(tag, i), bkGetZovaTagAttrValue(tag, i));
  if (bkGetZovaTagValue(tag)[0] != '\0') printf(": %s", bkGetZovaTagValue(tag));
  printf("\n");
  for (i = 0; i < bkGetZovaTagSubTagCount(tag); ++i) print_tree(bkGetZovaTagSubTag(tag, i, 0), depth + 1);
}

static int count_tags(ZovaTag* tag) {
  int total = 1, i;
  for (i = 0; i < bkGetZovaTagSubTagCount(tag); ++i) total += count_tags(bkGetZovaTagSubTag(tag, i, 0));
  return total;
}

/* Edits the tree in place: an attribute and a value on the root, and a
   sub-tree moved from one holder to another. */
static void edit(ZovaTag* root) {
  int children = bkGetZovaTagSubTagCount(root);
  ZovaTag* moved;
  ZovaTag* target;

  expect(bkSetZovaTagAttr(root, "checked", "yes") == 1, "setting an attribute");
  expect(strcmp(bkGetZovaTagAttr(root, "checked"), "yes") == 0, "reading the attribute back");
  expect(bkSetZovaTagValue(root, "edited") == 1, "setting the value");

  if (children >= 2) {
    /* Move the first sub-tree under the last sibling: one call; the library
       takes it out of its former holder's list. */
    moved = bkGetZovaTagSubTag(root, 0, 0);
    target = bkGetZovaTagSubTag(root, children - 1, 0);
  } else {
    /* Too few children to move between: build a holder and a child. */
    target = bkAddZovaTagSubTag(root, children, bkCreateZovaTag("holder"));
    moved = bkCreateZovaTag("moved");
    children += 2; /* holder now, and the moved tag until it moves below */
    expect(bkAddZovaTagSubTag(root, 0, moved) == moved, "adding a new tag");
  }
  expect(bkAddZovaTagSubTag(target, 0, moved) == moved, "moving a sub-tree");
  expect(bkGetZovaTagParentTag(moved) == target, "the moved tag's new parent");
  expect(bkGetZovaTagSubTagCount(root) == children - 1, "the former holder's count");
  /* A tag cannot go below itself: the library refuses and changes nothing. */
  expect(bkAddZovaTagSubTag(moved, 0, root) == NULL, "refusing a cycle");
}

/* A clone is a new root that shares nothing with its source. */
static void check_clone(ZovaTag* root, ZovaTag* copy) {
  expect(copy != NULL && copy != root, "a new root from the clone");
  expect(bkGetZovaTagParentTag(copy) == NULL, "the clone has no parent");
  expect(count_tags(copy) == count_tags(root), "the clone has every tag");
  expect(bkDelZovaTagAttr(copy, "checked") == 1, "editing the clone");
  expect(bkGetZovaTagAttr(root, "checked") != NULL, "the source keeps its attribute");
  expect(bkClearZovaTagSubTag(copy) == 1 && bkGetZovaTagSubTagCount(copy) == 0, "clearing the clone");
  expect(bkGetZovaTagSubTagCount(root) > 0, "the source keeps its sub-tags");
}

int main(int argc, char** argv) {
  FILE* file;
  ZovaTag* root;
  ZovaTag* copy;
  size_t chunk_bytes = 4096;

  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: walk_edit FILE [CHUNK_BYTES]\n");
    return 2;
  }
  if (argc == 3 && (chunk_bytes = (size_t)strtoul(argv[2], NULL, 10)) == 0) {
    fprintf(stderr, "walk_edit: CHUNK_BYTES must be a positive number\n");
    return 2;
  }
  file = fopen(argv[1], "rb");
  if (file == NULL) {
    perror(argv[1]);
    return 2;
  }
  root = parse_file(file, chunk_bytes);
  fclose(file);
  if (root == NULL) {
    fprintf(stderr, "walk_edit: %s: not a well-formed document\n", argv[1]);
    return 2;
  }

  printf("parsed:\n");
  print_tree(root, 1);
  edit(root);
  printf("edited:\n");
  print_tree(root, 1);

  copy = bkCloneZovaTag(root);
  check_clone(root, copy);

  /* Each root frees its whole tree; the clone and the source are separate. */
  bkDeleteZovaTag(copy);
  bkDeleteZovaTag(root);
  printf("%s\n", failures == 0 ? "walk_edit: ok" : "walk_edit: FAILED");
  return failures == 0 ? 0 : 1;
}
