/*
 * bkZova: XML text in, an in-memory tree of tags out, behind a flat C
 * interface of 26 functions.
 *
 * Handles
 *   ZovaParser*  one document builder; create, feed buffers, take the root,
 *                delete.
 *   ZovaTag*     one element: a name, a text value, ordered attributes and
 *                ordered sub-tags. A handle is the tag's address and never
 *                changes while the tag lives, so handles compare for identity.
 *
 * Ownership
 *   A root (a tag that no sub-tag list holds) belongs to the caller, who frees
 *   it with bkDeleteZovaTag or hands it to another tag with
 *   bkAddZovaTagSubTag. A held tag belongs to its holder and is freed with it.
 *   Freeing a tag frees its whole subtree. The library frees everything it
 *   allocates; never free a handle or a returned string by other means.
 *
 * Values
 *   Truth results are exactly 1 or 0. Counts are never negative. Flags count
 *   as set when non-zero. Indexes and positions are compared as unsigned
 *   values against the current count, so a negative one is out of range.
 *   Strings are copied up to their first zero byte and are never re-encoded;
 *   text from a parsed document is UTF-8.
 *
 * Borrowed results
 *   Returned strings point into a record. They stay valid until that string
 *   is next changed or its tag is freed. A tag's name never changes.
 *
 * Failure
 *   A null handle returns the failure value (null, 0, or nothing) and changes
 *   nothing. Exhausted memory also returns the failure value; every record
 *   stays usable and freeable. There are no error codes and no messages.
 *
 * Threads
 *   Records that share nothing may be used from different threads at once.
 *   Calls on one parser, or on tags of one tree, must not overlap.
 */
#ifndef BKZOVA_H
#define BKZOVA_H

#if defined(_WIN32)
#define BKZOVA_CALL __cdecl
#if defined(BKZOVA_BUILDING)
#define BKZOVA_API __declspec(dllexport)
#else
#define BKZOVA_API __declspec(dllimport)
#endif
#else
#define BKZOVA_CALL
#if defined(BKZOVA_BUILDING)
#define BKZOVA_API __attribute__((visibility("default")))
#else
#define BKZOVA_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZovaParser ZovaParser;
typedef struct ZovaTag ZovaTag;

/* ---- Parsing a document ------------------------------------------------ */

/* A new parser, owned by the caller until bkDeleteZovaParser; null when no
   memory is left. */
BKZOVA_API ZovaParser* BKZOVA_CALL bkCreateZovaParser(void);

/* Frees the parser; never frees the tree it built (a detached or borrowed root
   stays valid). Frees an unfinished document's open tags. Null: nothing. */
BKZOVA_API void BKZOVA_CALL bkDeleteZovaParser(ZovaParser* parser);

/* Feeds count bytes (any split point is fine); final non-zero ends the
   document. 1 when accepted; 0 on any error, which frees every tag built for
   the document that was not detached. 0 for a null parser or null bytes, with
   nothing changed. */
BKZOVA_API int BKZOVA_CALL bkParserZovaBuffer(ZovaParser* parser, const char* bytes, int count, int final);

/* The finished root, or null (null parser, document not complete, detached,
   failed). With detach non-zero the caller owns the root and the parser
   forgets it; with detach 0 a later failed bkParserZovaBuffer frees it. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkGetParserZova(ZovaParser* parser, int detach);

/* ---- Creating, deleting and reading a tag ------------------------------ */

/* A new root named by the bytes of name, owned by the caller; null for a null
   or empty name. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkCreateZovaTag(const char* name);

/* Frees the tag with its whole subtree; a held tag is first taken out of its
   holder's list. Null: nothing. */
BKZOVA_API void BKZOVA_CALL bkDeleteZovaTag(ZovaTag* tag);

/* The name, borrowed, valid until the tag is freed; null for a null tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagName(ZovaTag* tag);

/* The value (empty string when none), borrowed, valid until the value changes
   or the tag is freed; null for a null tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagValue(ZovaTag* tag);

/* Replaces the value with a copy of value (null means empty; value may point
   into the current value). 1; 0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkSetZovaTagValue(ZovaTag* tag, const char* value);

/* The tag that holds this one, borrowed; null for a root or a null tag. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkGetZovaTagParentTag(ZovaTag* tag);

/* ---- Sub-tags ---------------------------------------------------------- */

/* Number of sub-tags; 0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkGetZovaTagSubTagCount(ZovaTag* tag);

/* The sub-tag at index, borrowed; with detach non-zero it leaves the list and
   the caller owns it as a root. Null for a null tag or an index out of
   range. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkGetZovaTagSubTag(ZovaTag* tag, int index, int detach);

/* Inserts child at position (past the end appends); a child held elsewhere is
   moved, one already in the list stays where it is. Returns child; null for a
   null tag or child, or a child that is the tag or one of its ancestors. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkAddZovaTagSubTag(ZovaTag* tag, int position, ZovaTag* child);

/* Takes a direct child out of the list and frees it with its subtree. 1 when
   done; 0 for a null tag or a tag that is not a direct child. */
BKZOVA_API int BKZOVA_CALL bkDelZovaTagSubTag(ZovaTag* tag, ZovaTag* child);

/* Frees every sub-tag with its subtree. 1; 0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkClearZovaTagSubTag(ZovaTag* tag);

/* ---- Attributes -------------------------------------------------------- */
/* Names match by exact bytes. By-name calls reach the first entry with the
   name. Names and values stored are never empty. Borrowed attribute strings
   stay valid until the tag's attribute list next changes. */

/* Value of the first attribute named name, borrowed; null when none, for a
   null name, or for a null tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttr(ZovaTag* tag, const char* name);

/* Replaces the first such attribute's value, or appends name=value. 1; 0 for
   a null tag or a null or empty name or value (nothing changes). */
BKZOVA_API int BKZOVA_CALL bkSetZovaTagAttr(ZovaTag* tag, const char* name, const char* value);

/* Removes the first attribute named name. 1; 0 when none, for a null name or
   for a null tag. */
BKZOVA_API int BKZOVA_CALL bkDelZovaTagAttr(ZovaTag* tag, const char* name);

/* Removes every attribute. 1; 0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkClearZovaTagAttr(ZovaTag* tag);

/* Number of attributes; 0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkGetZovaTagAttrCount(ZovaTag* tag);

/* Name of the attribute at index, borrowed; null out of range or for a null
   tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttrName(ZovaTag* tag, int index);

/* Value of the attribute at index, borrowed; null out of range or for a null
   tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttrValue(ZovaTag* tag, int index);

/* Gives the attribute at index a new name and value (duplicates allowed).
   1; 0 for a null tag, a null or empty name or value, or an index out of
   range (nothing changes). */
BKZOVA_API int BKZOVA_CALL bkSetZovaTagAttrNameValue(ZovaTag* tag, int index, const char* name,
                                                     const char* value);

/* Appends name=value without looking for the name. 1; 0 for a null tag or a
   null or empty name or value. */
BKZOVA_API int BKZOVA_CALL bkAddZovaTagAttr(ZovaTag* tag, const char* name, const char* value);

/* Removes the attribute at index; later ones move up. 1; 0 out of range or
   for a null tag. */
BKZOVA_API int BKZOVA_CALL bkRemoveZovaTagAttr(ZovaTag* tag, int index);

/* ---- Copying ----------------------------------------------------------- */

/* A deep, independent copy of the tag and its subtree as a new root owned by
   the caller; the source is untouched. Null for a null tag or when memory
   runs out (the partial copy is freed). */
BKZOVA_API ZovaTag* BKZOVA_CALL bkCloneZovaTag(ZovaTag* tag);

#ifdef __cplusplus
}
#endif

#endif /* BKZOVA_H */
