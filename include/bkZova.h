/*
 * bkZova.h: XML text in, an in-memory tree of tags out, behind a flat C
 * interface of 26 functions. expat reads the text; bkZova builds the tree and
 * lets the caller read, edit, build, copy and free it.
 *
 * The guide (docs/guide.md) explains the model at length; this header states,
 * at each function, what it returns, what it returns when it fails, who owns
 * what afterwards and how long a returned pointer stays valid.
 *
 * ---- Handles ---------------------------------------------------------------
 *
 *   ZovaParser*  one document builder: create it, feed it buffers, take the
 *                root, delete it. A parser builds at most one document.
 *   ZovaTag*     one element: a name, a text value, an ordered list of
 *                attributes and an ordered list of sub-tags, and a link to the
 *                tag that holds it.
 *
 *   Both are opaque: pass them only back to these functions. A handle is the
 *   address of its record, and a record never moves while it lives, so the
 *   same tag gives the same handle from every function that returns it and
 *   handles compare for identity. Handles are not checked beyond null: a
 *   freed or foreign pointer is not detected.
 *
 * ---- Ownership -------------------------------------------------------------
 *
 *   A root is a tag that no sub-tag list holds. It belongs to the caller, who
 *   ends it with bkDeleteZovaTag or hands it to another tag with
 *   bkAddZovaTagSubTag. A held tag belongs to its holder and is freed with it:
 *   freeing a tag frees its whole subtree, every attribute and every string.
 *
 *   Roots come from bkCreateZovaTag, bkCloneZovaTag, bkGetZovaTagSubTag with
 *   the detach flag, and bkGetParserZova. While a document is being built its
 *   tags belong to the parser; see bkGetParserZova for the finished root.
 *
 *   The library frees everything it allocates. Never free a handle or a
 *   returned string by other means.
 *
 * ---- Borrowed results ------------------------------------------------------
 *
 *   A returned string points into a string that a tag holds. Do not free it
 *   or write through it. It stays valid, showing the same bytes, until that
 *   string is next changed or its tag is freed, as stated at each function;
 *   copy it to keep it longer. Reading, refused calls, and attaching,
 *   detaching, moving or cloning a tag leave every borrowed pointer valid.
 *   A borrowed tag handle stays valid until that tag is freed.
 *
 * ---- Values ----------------------------------------------------------------
 *
 *   Truth results are exactly 1 (done) or 0 (not done). Counts are never
 *   negative. A flag counts as set when it is non-zero. Indexes and positions
 *   are compared as unsigned values against the current count, so a negative
 *   one is out of range (for a position: past the end).
 *
 *   String arguments are zero-terminated bytes, read only during the call;
 *   the library stores a copy of the bytes before the first zero byte and
 *   keeps no pointer to the caller's memory. Strings are never re-encoded or
 *   checked: text from a parsed document is UTF-8, and bytes stored by the
 *   caller come back unchanged.
 *
 * ---- Failure ---------------------------------------------------------------
 *
 *   A failure is reported only by the failure value given at each function:
 *   null or 0 (nothing for the two delete functions). There are no error
 *   codes, no messages and no way to ask for a reason. A null handle returns
 *   the failure value at once and changes nothing. Exhausted memory also
 *   returns the failure value, and every record stays usable and freeable.
 *
 * ---- Limits ----------------------------------------------------------------
 *
 *   Memory bounds the length of a string, the depth of a tree and the size
 *   of a document. A tag holds at most 2^31-1 attributes and 2^31-1 sub-tags,
 *   so that every count fits its int result; a call that would pass that is
 *   refused like one that runs out of memory. Building, copying and freeing
 *   a tree need no call-stack room in proportion to its depth.
 *
 * ---- Threads ---------------------------------------------------------------
 *
 *   The library starts no thread, takes no lock and has no global state.
 *   Records that share nothing may be used from different threads at once.
 *   Calls on one parser, or on tags of one tree, must not overlap; a call
 *   that links tags of two trees touches both, and a tree that a parser still
 *   refers to counts as part of that parser. The caller serialises such
 *   calls.
 */
#ifndef BKZOVA_H
#define BKZOVA_H

/* ---- Version ---------------------------------------------------------- */
/* The version of this header and of the library built with it. The number
   is major * 10000 + minor * 100 + patch, for comparisons in #if. The
   Windows DLL carries the same version in its version resource. */
#define BKZOVA_VERSION_MAJOR 1
#define BKZOVA_VERSION_MINOR 0
#define BKZOVA_VERSION_PATCH 0
#define BKZOVA_VERSION_NUMBER 10000
#define BKZOVA_VERSION_STRING "1.0.0"

/* Calling convention and linkage: cdecl and undecorated names on Windows
   (define BKZOVA_BUILDING only when building the library itself, and
   BKZOVA_STATIC when building or using the static library, which the CMake
   target and bkzova.pc do for you); default visibility on other platforms. */
#if defined(_WIN32)
#define BKZOVA_CALL __cdecl
#if defined(BKZOVA_STATIC)
#define BKZOVA_API
#elif defined(BKZOVA_BUILDING)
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
/* The calling order for one document:

     ZovaParser* parser = bkCreateZovaParser();
     while (more input)
       if (!bkParserZovaBuffer(parser, bytes, count, is_last)) break;
     ZovaTag* root = bkGetParserZova(parser, 1);   (null if the parse failed)
     bkDeleteZovaParser(parser);
     ... use the tree ...
     bkDeleteZovaTag(root);

   Text runs are trimmed of tab, line feed, carriage return and space at
   both ends; the runs of one element are joined without a separator. An
   attribute with an empty value is left out. Comments, processing
   instructions and the document type declaration leave no trace.

   Streaming: whatever a non-final bkParserZovaBuffer completes is parsed
   before the call returns, however small the buffer: the root is there as
   soon as the outermost element has ended, and an error makes this very
   call return 0. Feeding stays linear in the document's size, in pieces of
   any size and with any expat the library supports: while expat holds an
   incomplete token, the library keeps back a buffer that cannot complete
   anything and hands it to expat with a later one. A buffer goes on at once
   when it brings, with the bytes kept before it, an eighth of the bytes
   expat holds; or when it holds a '>' or ';' (which end every tag and
   reference) while the incomplete token is at most 4 KiB; the final buffer
   always does. What is kept is less than an eighth of what expat holds, and
   is freed when the document ends or fails. So two exceptions: a token
   longer than 4 KiB (a long start tag, comment, processing instruction or
   declaration), and what follows it, may come later, at the latest once an
   eighth more has arrived, or with the final buffer; and an error inside a
   token longer than 8 bytes, or just past one (past a long one that ends
   in neither '>' nor ';', such as a quoted literal of the document type
   declaration, or past any over 4 KiB), may show a little after the byte
   that makes it, at the latest in the call that brings a '>' or ';'
   (tokens up to 4 KiB) or once an eighth more has arrived. A large buffer
   reaches expat in slices, which keeps expat's copy of the input small and
   changes no result. */

/* bkCreateZovaParser: a new parser for one document.
   Result:  the parser, owned by the caller until bkDeleteZovaParser.
   Fails:   null when no memory is left. */
BKZOVA_API ZovaParser* BKZOVA_CALL bkCreateZovaParser(void);

/* bkDeleteZovaParser: frees the parser.
   Never frees a root that bkGetParserZova returned, with or without the
   detach flag: that tree stays valid and is the caller's alone from now on.
   A document that nobody else can reach is freed with the parser: an
   unfinished one (its outermost element still open), and a finished root
   that bkGetParserZova never returned.
   Null:    does nothing. */
BKZOVA_API void BKZOVA_CALL bkDeleteZovaParser(ZovaParser* parser);

/* bkParserZovaBuffer: feeds the next count bytes of the document.
   A buffer may end anywhere, even inside a tag or a multi-byte character;
   the tree does not depend on how the text is split. Give final non-zero
   with the last buffer (count may be 0 then, with a non-null bytes). The
   bytes are read during the call only. The encoding is taken from a byte
   order mark or the XML declaration: UTF-8 (the default), UTF-16,
   ISO-8859-1 or US-ASCII.
   Result:  1 when expat accepted the buffer.
   Fails:   0 when the document is not well-formed, has no element, is still
            open at the final buffer, has content after its element, or is
            fed after its final buffer or an earlier failure; 0 also for a
            negative count. The failure frees every tag built for the
            document, including a finished root taken without the detach
            flag, unless the caller has handed that root to a list or
            deleted it since; a detached root is not touched. The parser is then spent:
            every later call returns 0.
            0 for a null parser or null bytes, with nothing changed and the
            document neither advanced nor discarded. */
BKZOVA_API int BKZOVA_CALL bkParserZovaBuffer(ZovaParser* parser, const char* bytes, int count, int final);

/* bkGetParserZova: the finished root.
   Available as soon as the outermost element has ended; the final buffer is
   not needed for that.
   detach non-zero: the caller owns the root and the parser forgets it (later
            calls return null); nothing the parser does afterwards can touch
            it. This is the usual way.
   detach 0: the caller may use the tree, but the parser still refers to it:
            later calls return it again, and a later failing
            bkParserZovaBuffer on this parser frees it. Once the parser is
            deleted the tree is the caller's alone. The moment the caller
            hands the root to a list (bkAddZovaTagSubTag) or deletes it
            (bkDeleteZovaTag), the parser forgets it for good: later calls
            return null, and neither a failing buffer nor the parser's
            deletion touches it, wherever it goes afterwards. Its parent
            reads as null while the parser refers to it.
   Result:  the root.
   Fails:   null for a null parser, while the outermost element is still
            open, after a detach, once a list holds the root, and after a
            failure. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkGetParserZova(ZovaParser* parser, int detach);

/* ---- Creating, deleting and reading a tag ------------------------------ */

/* bkCreateZovaTag: a new tag named by the bytes of name (copied as they
   are: no check that they form an XML name).
   Result:  a new root with an empty value, no attributes, no sub-tags and
            no parent, owned by the caller.
   Fails:   null for a null or empty name, or when no memory is left. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkCreateZovaTag(const char* name);

/* bkDeleteZovaTag: frees the tag with its whole subtree.
   Meant for roots. A tag that a list still holds is first taken out of its
   holder's list, so the holder stays consistent. A root that a parser still
   refers to may be deleted too: the parser forgets it (see
   bkGetParserZova).
   After the call every handle in the subtree and every string borrowed from
   it are void.
   Null:    does nothing. */
BKZOVA_API void BKZOVA_CALL bkDeleteZovaTag(ZovaTag* tag);

/* bkGetZovaTagName: the tag's name.
   Result:  borrowed, never null and never empty for a valid tag. The name
            never changes: the pointer stays valid, showing the same bytes,
            until the tag is freed.
   Fails:   null for a null tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagName(ZovaTag* tag);

/* bkGetZovaTagValue: the tag's text value.
   Result:  borrowed, never null for a valid tag; an empty value is a pointer
            to a zero byte. Valid until bkSetZovaTagValue changes the value or
            the tag is freed; changes to attributes or sub-tags, moving and
            cloning leave it valid.
   Fails:   null for a null tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagValue(ZovaTag* tag);

/* bkSetZovaTagValue: replaces the value with a copy of value.
   A null value means empty. value may point into the tag's current value
   (for instance a later position in it): the result is exactly those bytes.
   Nothing is trimmed or checked. Voids the pointer bkGetZovaTagValue gave.
   Result:  1.
   Fails:   0 for a null tag (value is not looked at), or when no memory is
            left (the value is then unchanged). */
BKZOVA_API int BKZOVA_CALL bkSetZovaTagValue(ZovaTag* tag, const char* value);

/* bkGetZovaTagParentTag: the tag whose sub-tag list holds this one.
   Result:  borrowed; the very handle by which that tag is reached elsewhere.
            Null for a root.
   Fails:   null for a null tag. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkGetZovaTagParentTag(ZovaTag* tag);

/* ---- Sub-tags ---------------------------------------------------------- */
/* A tag's sub-tags are in document order. A tag is in at most one list, at
   most once, and never below itself: the functions below keep these rules
   on every call. */

/* bkGetZovaTagSubTagCount: the number of sub-tags.
   Result:  the count, 0 or more.
   Fails:   0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkGetZovaTagSubTagCount(ZovaTag* tag);

/* bkGetZovaTagSubTag: the sub-tag at index (0 is the first).
   detach 0: the sub-tag stays in the list; the handle is borrowed and stays
            valid until that tag is freed.
   detach non-zero: the sub-tag leaves the list (later ones move up one
            place) and becomes a root, with its subtree intact, owned by the
            caller.
   Result:  the sub-tag.
   Fails:   null for a null tag or an index not below the count (negative
            included), with nothing changed. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkGetZovaTagSubTag(ZovaTag* tag, int index, int detach);

/* bkAddZovaTagSubTag: puts child into the tag's list before position.
   A position at or past the end (negative included) appends. A child that
   another tag holds is moved, with its subtree, out of that list in the
   same call; a root passes from the caller to the tag. A child already in
   this list stays where it is, whatever the position: to move it within the
   list, detach it first. Ownership of the child passes to the tag.
   Result:  child.
   Fails:   null for a null tag or child, for a child that is the tag itself
            or one of its ancestors, or when no memory is left; in each case
            nothing changes and the child stays where it was. */
BKZOVA_API ZovaTag* BKZOVA_CALL bkAddZovaTagSubTag(ZovaTag* tag, int position, ZovaTag* child);

/* bkDelZovaTagSubTag: takes a direct sub-tag out of the list and frees it
   with its subtree. Its handle, and every handle and string borrowed from
   its subtree, are void afterwards.
   Result:  1 when child was in the list and is freed.
   Fails:   0 for a null tag, and for a child that is not a direct sub-tag
            (a grandchild, a root, another tag's child), which is left as it
            was. */
BKZOVA_API int BKZOVA_CALL bkDelZovaTagSubTag(ZovaTag* tag, ZovaTag* child);

/* bkClearZovaTagSubTag: frees every sub-tag with its subtree. The tag's
   name, value and attributes stay.
   Result:  1, also for an empty list.
   Fails:   0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkClearZovaTagSubTag(ZovaTag* tag);

/* ---- Attributes -------------------------------------------------------- */
/* A tag's attributes are in order; names need not be unique. Names match by
   exact bytes (case and trailing spaces count). By name, a function reaches
   the first attribute with that name; by index, any entry. Stored names and
   values are never empty: every function that stores one refuses a null or
   empty string before changing anything.

   A string borrowed from a tag's attributes stays valid until that tag's
   attribute list next changes (a set, add, replace or removal that
   succeeds, or a clear) or the tag is freed; after such a change every
   such pointer taken from that tag is void, whichever entry it came from.
   Refused calls, reading, and changes to the value, the sub-tags or other
   tags leave them valid. */

/* bkGetZovaTagAttr: the value of the first attribute named name.
   Result:  borrowed (see above), never empty.
   Fails:   null when no attribute has the name, for a null or empty name,
            and for a null tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttr(ZovaTag* tag, const char* name);

/* bkSetZovaTagAttr: gives the first attribute named name the value value,
   in place, or appends name=value when there is none. Never makes a second
   attribute with the name.
   Result:  1.
   Fails:   0 for a null tag, a null or empty name, a null or empty value
            (so an existing attribute cannot be emptied this way), or when no
            memory is left; nothing changes. */
BKZOVA_API int BKZOVA_CALL bkSetZovaTagAttr(ZovaTag* tag, const char* name, const char* value);

/* bkDelZovaTagAttr: removes the first attribute named name; later ones move
   up, and a later attribute with the same name is now the first.
   Result:  1.
   Fails:   0 when no attribute has the name, for a null or empty name, and
            for a null tag. */
BKZOVA_API int BKZOVA_CALL bkDelZovaTagAttr(ZovaTag* tag, const char* name);

/* bkClearZovaTagAttr: removes every attribute.
   Result:  1, also for an empty list.
   Fails:   0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkClearZovaTagAttr(ZovaTag* tag);

/* bkGetZovaTagAttrCount: the number of attributes, duplicates included.
   Result:  the count, 0 or more.
   Fails:   0 for a null tag. */
BKZOVA_API int BKZOVA_CALL bkGetZovaTagAttrCount(ZovaTag* tag);

/* bkGetZovaTagAttrName: the name of the attribute at index.
   Result:  borrowed (see above), never empty.
   Fails:   null for an index not below the count (negative included) and
            for a null tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttrName(ZovaTag* tag, int index);

/* bkGetZovaTagAttrValue: the value of the attribute at index.
   Result:  borrowed (see above), never empty.
   Fails:   null for an index not below the count (negative included) and
            for a null tag. */
BKZOVA_API const char* BKZOVA_CALL bkGetZovaTagAttrValue(ZovaTag* tag, int index);

/* bkSetZovaTagAttrNameValue: gives the attribute at index a new name and a
   new value; it keeps its place. No other entry is looked at, so the new
   name may repeat another's; by-name calls then reach the lower index.
   name and value may point into the entry itself.
   Result:  1.
   Fails:   0 for a null tag, a null or empty name or value, an index not
            below the count, or when no memory is left; nothing changes. */
BKZOVA_API int BKZOVA_CALL bkSetZovaTagAttrNameValue(ZovaTag* tag, int index, const char* name,
                                                     const char* value);

/* bkAddZovaTagAttr: appends name=value without looking for the name, so a
   name can occur twice; by-name calls keep reaching the older entry.
   Result:  1.
   Fails:   0 for a null tag, a null or empty name or value, or when no
            memory is left; nothing changes. */
BKZOVA_API int BKZOVA_CALL bkAddZovaTagAttr(ZovaTag* tag, const char* name, const char* value);

/* bkRemoveZovaTagAttr: removes the attribute at index; later ones move up
   one place.
   Result:  1.
   Fails:   0 for an index not below the count (negative included) and for
            a null tag. */
BKZOVA_API int BKZOVA_CALL bkRemoveZovaTagAttr(ZovaTag* tag, int index);

/* ---- Copying ----------------------------------------------------------- */

/* bkCloneZovaTag: a deep copy of the tag and its whole subtree: names,
   values, attributes (duplicates and order included) and the shape of the
   tree. The copy shares no record or string with the source, which is left
   unchanged, in its place under its own parent.
   Result:  a new root (no parent), owned by the caller; its sub-tags' parents
            are tags of the copy.
   Fails:   null for a null tag, or when no memory is left (the partial copy
            is freed). */
BKZOVA_API ZovaTag* BKZOVA_CALL bkCloneZovaTag(ZovaTag* tag);

#ifdef __cplusplus
}
#endif

#endif /* BKZOVA_H */
