/*
 * bkzova._ext: the reading side of bkzova.Tag in C, over the library's own
 * exports: one Python object per tag, walks that make objects only for the
 * tags they yield, names, values and attributes read straight from the tree.
 *
 * The library is the one that the ctypes side has loaded: bind() receives
 * the addresses of its exports, so both sides work on the same trees and
 * BKZOVA_LIBRARY chooses for both. Editing stays on the ctypes side, which
 * calls the primitives here (own, detached, moved, mark_freed, before_edit)
 * to keep the objects in step with the tree.
 *
 * Ownership, as on the ctypes side:
 * - keeper is the object of the holding tag (a strong reference), so a
 *   borrowed tag keeps its chain up to the root alive; a root has none.
 * - owned: a root that Python frees when its object goes. While any object
 *   of the tree lives, the root's object lives, so the tree is freed only
 *   when no object points into it.
 * - Every live object is on its keeper's list of live kids; a sub-tag's
 *   object, if it has one, is found there (or, for a keeper with many live
 *   kids, in the table by address). Freeing a sub-tree walks these lists
 *   and marks every object in it: tag NULL, after which it raises.
 *
 * Every function here runs with the GIL held and never releases it.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#if PY_VERSION_HEX < 0x030C0000
#include <structmember.h>
#define Py_T_PYSSIZET T_PYSSIZET
#define Py_READONLY READONLY
#endif

#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef struct ZovaTag ZovaTag;

/* The exports used here, from the loaded library. */
static ZovaTag* (*bk_create)(const char*);
static void (*bk_delete)(ZovaTag*);
static const char* (*bk_name)(ZovaTag*);
static const char* (*bk_value)(ZovaTag*);
static int (*bk_set_value)(ZovaTag*, const char*);
static int (*bk_count)(ZovaTag*);
static ZovaTag* (*bk_sub)(ZovaTag*, int, int);
static const char* (*bk_attr)(ZovaTag*, const char*);
static int (*bk_attr_count)(ZovaTag*);
static const char* (*bk_attr_name)(ZovaTag*, int);
static const char* (*bk_attr_value)(ZovaTag*, int);

typedef struct TagObject {
  PyObject_HEAD ZovaTag* tag; /* NULL once freed */
  struct TagObject* keeper;   /* the holder's object, strong; NULL for a root */
  struct TagObject* kids;     /* first live kid (borrowed) */
  struct TagObject* next;     /* siblings on the keeper's list (borrowed) */
  struct TagObject* prev;
  PyObject* weakrefs;
  Py_ssize_t live_kids;
  char owned;   /* a root that Python frees */
  char indexed; /* this object's kids are in the table */
} TagObject;

typedef struct {
  PyObject_HEAD TagObject* tag; /* strong: the view keeps the tree alive */
} AttrsObject;

static PyTypeObject Walk_Type;

/* bkzova.Tag and bkzova.Attrs: heap types without garbage collection (a
   tag object refers only to its keeper, up the tree, so no cycle can
   form), which the package completes with its shared methods. */
static PyTypeObject* tag_type;
static PyTypeObject* attrs_type;

/* Set by bind(). */
static PyObject* freed_error; /* bkzova.FreedTagError */
static PyObject* path_find;   /* the path language: (tag, path, namespaces) */
static PyObject* path_findall;
static PyObject* default_delete; /* Tag._delete as bound; another one is called */
static PyObject* delete_name;

#define BOUND() (bk_name != NULL)

static PyObject* raise_freed(void) {
  PyErr_SetString(freed_error ? freed_error : PyExc_ValueError, "this tag has been freed");
  return NULL;
}

/* ---- the table of kids by address -------------------------------------- */
/* Open addressing with linear probing; it holds the kids of keepers with
   many live kids, where a walk of the keeper's list would be slow. */

#define CROWDED 16

static TagObject** table;
static size_t table_mask; /* capacity - 1; capacity 0 while table is NULL */
static size_t table_count;

static size_t slot_of(const ZovaTag* tag) {
  uint64_t x = (uint64_t)(uintptr_t)tag;
  x ^= x >> 29;
  x *= 0x9E3779B97F4A7C15ull;
  return (size_t)(x >> 32) & table_mask;
}

static int table_resize(size_t capacity) {
  TagObject** old = table;
  size_t old_capacity = table ? table_mask + 1 : 0;
  TagObject** fresh = PyMem_Calloc(capacity, sizeof(TagObject*));
  if (!fresh) return -1;
  table = fresh;
  table_mask = capacity - 1;
  for (size_t i = 0; i < old_capacity; i++) {
    TagObject* o = old[i];
    if (!o) continue;
    size_t s = slot_of(o->tag);
    while (table[s]) s = (s + 1) & table_mask;
    table[s] = o;
  }
  PyMem_Free(old);
  return 0;
}

static int table_insert(TagObject* o) {
  if (!table || (table_count + 1) * 2 > table_mask + 1) {
    if (table_resize(table ? (table_mask + 1) * 2 : 64) < 0) return -1;
  }
  size_t s = slot_of(o->tag);
  while (table[s]) s = (s + 1) & table_mask;
  table[s] = o;
  table_count++;
  return 0;
}

static TagObject* table_find(const ZovaTag* tag) {
  if (!table) return NULL;
  size_t s = slot_of(tag);
  for (TagObject* o; (o = table[s]) != NULL; s = (s + 1) & table_mask)
    if (o->tag == tag) return o;
  return NULL;
}

static void table_remove(TagObject* o) {
  size_t s = slot_of(o->tag);
  while (table[s] != o) s = (s + 1) & table_mask;
  /* Backward shift: later entries of the run move up to the hole. */
  size_t hole = s;
  for (s = (s + 1) & table_mask; table[s]; s = (s + 1) & table_mask) {
    size_t home = slot_of(table[s]->tag);
    if (((s - home) & table_mask) >= ((s - hole) & table_mask)) {
      table[hole] = table[s];
      hole = s;
    }
  }
  table[hole] = NULL;
  table_count--;
  /* Memory after a large walk returns: shrink once mostly empty. */
  if (table_mask + 1 > 64 && table_count * 8 < table_mask + 1) {
    TagObject** keep = table;
    size_t keep_mask = table_mask;
    if (table_resize((table_mask + 1) / 2) < 0) {
      table = keep;
      table_mask = keep_mask;
    }
  }
}

/* ---- the live kids of a keeper ----------------------------------------- */

static int link_kid(TagObject* keeper, TagObject* kid) {
  if (keeper->indexed && table_insert(kid) < 0) return -1;
  kid->keeper = keeper;
  Py_INCREF(keeper);
  kid->prev = NULL;
  kid->next = keeper->kids;
  if (keeper->kids) keeper->kids->prev = kid;
  keeper->kids = kid;
  keeper->live_kids++;
  if (!keeper->indexed && keeper->live_kids > CROWDED) {
    TagObject* k;
    for (k = keeper->kids; k; k = k->next)
      if (table_insert(k) < 0) break;
    if (k) { /* out of memory: take back what went in, stay unindexed */
      for (TagObject* undo = keeper->kids; undo != k; undo = undo->next) table_remove(undo);
    } else {
      keeper->indexed = 1;
    }
  }
  return 0;
}

/* Takes kid off its keeper's list; the caller drops the keeper reference. */
static void unlink_kid(TagObject* kid) {
  TagObject* keeper = kid->keeper;
  if (keeper->indexed) table_remove(kid);
  if (kid->prev)
    kid->prev->next = kid->next;
  else
    keeper->kids = kid->next;
  if (kid->next) kid->next->prev = kid->prev;
  kid->next = kid->prev = NULL;
  kid->keeper = NULL;
  if (--keeper->live_kids == 0) keeper->indexed = 0;
}

static TagObject* find_kid(TagObject* keeper, const ZovaTag* tag) {
  if (keeper->indexed) return table_find(tag);
  for (TagObject* k = keeper->kids; k; k = k->next)
    if (k->tag == tag) return k;
  return NULL;
}

/* ---- objects ------------------------------------------------------------ */

/* Objects that went, kept for the next ones a walk makes: a walk makes and
   drops one object per tag. Bounded, so it holds no memory in proportion to
   a tree. */
#define SPARE_OBJECTS 256
static TagObject* spare[SPARE_OBJECTS];
static int spare_count;

static TagObject* new_object(ZovaTag* tag) {
  TagObject* o = spare_count ? spare[--spare_count] : PyObject_Malloc(sizeof(TagObject));
  if (!o) return (TagObject*)PyErr_NoMemory();
  PyObject_Init((PyObject*)o, tag_type);
  o->tag = tag;
  o->keeper = o->kids = o->next = o->prev = NULL;
  o->weakrefs = NULL;
  o->live_kids = 0;
  o->owned = 0;
  o->indexed = 0;
  return o;
}

/* The one object of `tag`, a direct sub-tag of keeper's tag (new reference). */
static TagObject* kid_object(TagObject* keeper, ZovaTag* tag) {
  TagObject* o = keeper->kids ? find_kid(keeper, tag) : NULL;
  if (o) {
    Py_INCREF(o);
    return o;
  }
  o = new_object(tag);
  if (!o) return NULL;
  if (link_kid(keeper, o) < 0) {
    o->tag = NULL;
    Py_DECREF(o);
    return (TagObject*)PyErr_NoMemory();
  }
  return o;
}

/* Dropping a keeper reference can free a whole chain of objects up to the
   root; the chain is released in a loop, never by recursion. */
static TagObject** pending;
static size_t pending_count, pending_capacity;
static int releasing;

static void release_keeper(TagObject* keeper) {
  if (releasing) {
    if (pending_count == pending_capacity) {
      size_t capacity = pending_capacity ? pending_capacity * 2 : 64;
      TagObject** grown = PyMem_Realloc(pending, capacity * sizeof(TagObject*));
      if (!grown) { /* no room to defer: release at once */
        Py_DECREF(keeper);
        return;
      }
      pending = grown;
      pending_capacity = capacity;
    }
    pending[pending_count++] = keeper;
    return;
  }
  releasing = 1;
  Py_DECREF(keeper);
  while (pending_count) Py_DECREF(pending[--pending_count]);
  releasing = 0;
}

static void free_root(TagObject* o) {
  /* A root may go while an exception is being raised: keep it. */
#if PY_VERSION_HEX >= 0x030C0000
  PyObject* raised = PyErr_GetRaisedException();
#else
  PyObject *error_type, *error_value, *error_trace;
  PyErr_Fetch(&error_type, &error_value, &error_trace);
#endif
  ZovaTag* tag = o->tag;
  PyObject* type = (PyObject*)Py_TYPE(o);
  PyObject* hook = delete_name ? PyObject_GetAttr(type, delete_name) : NULL;
  if (!hook || hook == default_delete || !default_delete) {
    PyErr_Clear();
    /* Freeing a tree takes time in proportion to it: other threads run
       meanwhile, as with the ctypes call. No other object refers to it. */
    Py_BEGIN_ALLOW_THREADS bk_delete(tag);
    Py_END_ALLOW_THREADS
  } else {
    PyObject* address = PyLong_FromVoidPtr(tag);
    PyObject* done = address ? PyObject_CallOneArg(hook, address) : NULL;
    if (!done) PyErr_WriteUnraisable(hook);
    Py_XDECREF(done);
    Py_XDECREF(address);
  }
  Py_XDECREF(hook);
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(raised);
#else
  PyErr_Restore(error_type, error_value, error_trace);
#endif
}

static void tag_dealloc(TagObject* o) {
  if (o->weakrefs) PyObject_ClearWeakRefs((PyObject*)o);
  /* No live kid here: each would hold a reference to this object. */
  TagObject* keeper = o->keeper;
  if (o->tag) {
    if (keeper)
      unlink_kid(o);
    else if (o->owned)
      free_root(o);
  }
  PyTypeObject* type = Py_TYPE(o);
  if (spare_count < SPARE_OBJECTS)
    spare[spare_count++] = o;
  else
    PyObject_Free(o);
  Py_DECREF(type);
  if (keeper) release_keeper(keeper);
}

static int live(TagObject* o) {
  if (o->tag) return 1;
  raise_freed();
  return 0;
}

static PyObject* decode(const char* text) {
  return PyUnicode_DecodeUTF8(text, (Py_ssize_t)strlen(text), "surrogateescape");
}

/* Names repeat across a document: the last ASCII name seen in each slot of
   a small table is handed out again instead of decoding it anew. Bounded,
   so it keeps no memory in proportion to a document. */
#define NAME_SLOTS 1024
#define NAME_LONGEST 64
static PyObject* known_names[NAME_SLOTS];

static PyObject* decode_name(const char* text) {
  uint32_t hash = 2166136261u;
  size_t length = 0;
  for (const unsigned char* p = (const unsigned char*)text; *p && length <= NAME_LONGEST; p++, length++)
    hash = (hash ^ *p) * 16777619u;
  if (length > NAME_LONGEST) return decode(text);
  PyObject** slot = &known_names[hash & (NAME_SLOTS - 1)];
  PyObject* known = *slot;
  if (known && (size_t)PyUnicode_GET_LENGTH(known) == length &&
      memcmp(PyUnicode_DATA(known), text, length) == 0)
    return Py_NewRef(known);
  PyObject* fresh = PyUnicode_DecodeUTF8(text, (Py_ssize_t)length, "surrogateescape");
  if (fresh && PyUnicode_IS_COMPACT_ASCII(fresh)) Py_XSETREF(*slot, Py_NewRef(fresh));
  return fresh;
}

/* str (UTF-8, surrogate escapes kept) or bytes, without a zero byte: a new
   bytes object, or NULL with the error set. */
static PyObject* encode(PyObject* text, const char* what) {
  PyObject* data;
  if (PyUnicode_Check(text)) {
    data = PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape");
    if (!data) return NULL;
  } else if (PyBytes_Check(text)) {
    data = Py_NewRef(text);
  } else if (PyByteArray_Check(text)) {
    data = PyBytes_FromStringAndSize(PyByteArray_AS_STRING(text), PyByteArray_GET_SIZE(text));
    if (!data) return NULL;
  } else {
    return PyErr_Format(PyExc_TypeError, "%s must be str or bytes, not %.100s", what, Py_TYPE(text)->tp_name);
  }
  if (memchr(PyBytes_AS_STRING(data), 0, (size_t)PyBytes_GET_SIZE(data))) {
    Py_DECREF(data);
    return PyErr_Format(PyExc_ValueError, "%s must not contain a zero character", what);
  }
  return data;
}

/* ---- Tag: the tag itself ----------------------------------------------- */

static PyObject* tag_new(PyTypeObject* type, PyObject* args, PyObject* kwds) {
  PyObject* name;
  static char* keywords[] = {"name", NULL};
  if (!BOUND()) {
    PyErr_SetString(PyExc_RuntimeError, "bkzova._ext is not bound to the library");
    return NULL;
  }
  if (!PyArg_ParseTupleAndKeywords(args, kwds, "O:Tag", keywords, &name)) return NULL;
  PyObject* data = encode(name, "a tag name");
  if (!data) return NULL;
  ZovaTag* tag = bk_create(PyBytes_AS_STRING(data));
  Py_DECREF(data);
  if (!tag) {
    PyErr_SetString(PyExc_ValueError, "a tag name must not be empty");
    return NULL;
  }
  TagObject* o = (TagObject*)type->tp_alloc(type, 0);
  if (!o) {
    bk_delete(tag);
    return NULL;
  }
  o->tag = tag;
  o->owned = 1;
  return (PyObject*)o;
}

static PyObject* tag_get_name(TagObject* o, void* closure) {
  if (!live(o)) return NULL;
  return decode_name(bk_name(o->tag));
}

static PyObject* tag_get_value(TagObject* o, void* closure) {
  if (!live(o)) return NULL;
  return decode(bk_value(o->tag));
}

static int tag_set_value(TagObject* o, PyObject* text, void* closure) {
  if (!text) {
    PyErr_SetString(PyExc_AttributeError, "the value cannot be deleted; set it to \"\"");
    return -1;
  }
  PyObject* data = NULL;
  if (text != Py_None && !(data = encode(text, "a value"))) return -1;
  if (!live(o)) {
    Py_XDECREF(data);
    return -1;
  }
  int done = bk_set_value(o->tag, data ? PyBytes_AS_STRING(data) : NULL);
  Py_XDECREF(data);
  if (!done) {
    PyErr_NoMemory();
    return -1;
  }
  return 0;
}

static PyObject* tag_get_parent(TagObject* o, void* closure) {
  if (!live(o)) return NULL;
  return Py_NewRef(o->keeper ? (PyObject*)o->keeper : Py_None);
}

static PyObject* tag_get_address(TagObject* o, void* closure) {
  if (!o->tag) Py_RETURN_NONE;
  return PyLong_FromVoidPtr(o->tag);
}

static PyObject* tag_get_freed(TagObject* o, void* closure) { return PyBool_FromLong(o->tag == NULL); }

static PyObject* tag_get_owned(TagObject* o, void* closure) { return PyBool_FromLong(o->tag && o->owned); }

static PyObject* tag_get_attrs(TagObject* o, void* closure) {
  AttrsObject* view = PyObject_Malloc(attrs_type->tp_basicsize);
  if (!view) return PyErr_NoMemory();
  PyObject_Init((PyObject*)view, attrs_type);
  view->tag = (TagObject*)Py_NewRef(o);
  return (PyObject*)view;
}

static PyObject* tag_get(TagObject* o, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs < 1 || nargs > 2) {
    PyErr_SetString(PyExc_TypeError, "get() takes a name and an optional default");
    return NULL;
  }
  PyObject* data = encode(args[0], "an attribute name");
  if (!data) return NULL;
  if (!live(o)) {
    Py_DECREF(data);
    return NULL;
  }
  const char* value = bk_attr(o->tag, PyBytes_AS_STRING(data));
  Py_DECREF(data);
  if (value) return decode(value);
  return Py_NewRef(nargs == 2 ? args[1] : Py_None);
}

/* (name, value) pairs, names or values of every attribute: what 0, 1, 2. */
static PyObject* attribute_list(TagObject* o, int what) {
  if (!live(o)) return NULL;
  int count = bk_attr_count(o->tag);
  PyObject* list = PyList_New(count);
  if (!list) return NULL;
  for (int i = 0; i < count; i++) {
    PyObject* item;
    if (what == 1) {
      item = decode_name(bk_attr_name(o->tag, i));
    } else if (what == 2) {
      item = decode(bk_attr_value(o->tag, i));
    } else {
      PyObject* name = decode_name(bk_attr_name(o->tag, i));
      PyObject* value = name ? decode(bk_attr_value(o->tag, i)) : NULL;
      item = value ? PyTuple_Pack(2, name, value) : NULL;
      Py_XDECREF(name);
      Py_XDECREF(value);
    }
    if (!item) {
      Py_DECREF(list);
      return NULL;
    }
    PyList_SET_ITEM(list, i, item);
  }
  return list;
}

static PyObject* tag_items(TagObject* o, PyObject* unused) { return attribute_list(o, 0); }
static PyObject* tag_keys(TagObject* o, PyObject* unused) { return attribute_list(o, 1); }

/* ---- Tag: sub-tags ------------------------------------------------------ */

static Py_ssize_t tag_length(TagObject* o) {
  if (!live(o)) return -1;
  return bk_count(o->tag);
}

/* The objects of every sub-tag, in order or last first. */
static PyObject* children(TagObject* o, int reverse) {
  if (!live(o)) return NULL;
  int count = bk_count(o->tag);
  PyObject* list = PyList_New(count);
  if (!list) return NULL;
  for (int i = 0; i < count; i++) {
    TagObject* kid = kid_object(o, bk_sub(o->tag, reverse ? count - 1 - i : i, 0));
    if (!kid) {
      Py_DECREF(list);
      return NULL;
    }
    PyList_SET_ITEM(list, i, (PyObject*)kid);
  }
  return list;
}

static PyObject* tag_children(TagObject* o, PyObject* const* args, Py_ssize_t nargs) {
  return children(o, nargs > 0 && PyObject_IsTrue(args[0]) > 0);
}

static PyObject* tag_item(TagObject* o, Py_ssize_t index) {
  if (!live(o)) return NULL;
  int count = bk_count(o->tag);
  if (index < 0) index += count;
  if (index < 0 || index >= count) {
    PyErr_SetString(PyExc_IndexError, "sub-tag index out of range");
    return NULL;
  }
  return (PyObject*)kid_object(o, bk_sub(o->tag, (int)index, 0));
}

static PyObject* tag_subscript(TagObject* o, PyObject* key) {
  if (PyLong_Check(key)) {
    Py_ssize_t index = PyLong_AsSsize_t(key);
    if (index == -1 && PyErr_Occurred()) {
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return NULL;
      PyErr_Clear();
      if (!live(o)) return NULL;
      PyErr_SetString(PyExc_IndexError, "sub-tag index out of range");
      return NULL;
    }
    return tag_item(o, index);
  }
  if (PySlice_Check(key)) {
    PyObject* all = children(o, 0);
    if (!all) return NULL;
    PyObject* part = PyObject_GetItem(all, key);
    Py_DECREF(all);
    return part;
  }
  return PyErr_Format(
      PyExc_TypeError,
      "sub-tag indexes are ints or slices, not %.100s: tag.get(name) or tag.attrs[name] reads "
      "an attribute, tag.find(name) a sub-tag",
      Py_TYPE(key)->tp_name);
}

static PyObject* new_walk(TagObject* o, PyObject* wanted, int depths, int sub_tags);

/* Iteration over a tag: a walk of its sub-tags alone, which makes their
   objects one at a time. */
static PyObject* tag_iter(TagObject* o) { return new_walk(o, NULL, 0, 1); }

static int tag_contains(TagObject* o, PyObject* other) {
  if (!live(o)) return -1;
  return Py_IS_TYPE(other, tag_type) && ((TagObject*)other)->keeper == o;
}

/* A plain name, which find() and findall() compare directly; anything else
   goes to the path language. */
static int plain_name(PyObject* path) {
  if (!PyUnicode_Check(path)) return PyBytes_Check(path);
  Py_ssize_t length = PyUnicode_GET_LENGTH(path);
  if (length == 0) return 0;
  int kind = PyUnicode_KIND(path);
  const void* data = PyUnicode_DATA(path);
  if (PyUnicode_READ(kind, data, 0) == '.') return 0;
  for (Py_ssize_t i = 0; i < length; i++) {
    Py_UCS4 ch = PyUnicode_READ(kind, data, i);
    if (ch < 128 && strchr("/*[]@{}()=! \t\r\n", (int)ch) && ch) return 0;
  }
  return 1;
}

static PyObject* find_impl(TagObject* o, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           int all) {
  static const char* const keywords[] = {"path", "namespaces", NULL};
  PyObject *path = NULL, *namespaces = Py_None;
  Py_ssize_t given = nargs + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
  if (nargs < 1 || given > 2 ||
      (kwnames && PyTuple_GET_SIZE(kwnames) &&
       PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, 0), keywords[1]))) {
    PyErr_Format(PyExc_TypeError, "%s() takes a path and optional namespaces", all ? "findall" : "find");
    return NULL;
  }
  path = args[0];
  if (given == 2) namespaces = args[1];
  if (!live(o)) return NULL;
  if (namespaces != Py_None || !plain_name(path))
    return PyObject_CallFunctionObjArgs(all ? path_findall : path_find, (PyObject*)o, path, namespaces, NULL);
  PyObject* data = encode(path, "a tag name");
  if (!data) return NULL;
  const char* wanted = PyBytes_AS_STRING(data);
  PyObject* list = NULL;
  if (all && !(list = PyList_New(0))) goto done;
  int count = bk_count(o->tag);
  for (int i = 0; i < count; i++) {
    ZovaTag* sub = bk_sub(o->tag, i, 0);
    if (strcmp(bk_name(sub), wanted) != 0) continue;
    TagObject* kid = kid_object(o, sub);
    if (!kid) {
      Py_CLEAR(list);
      goto done;
    }
    if (!all) {
      Py_DECREF(data);
      return (PyObject*)kid;
    }
    int failed = PyList_Append(list, (PyObject*)kid);
    Py_DECREF(kid);
    if (failed) {
      Py_CLEAR(list);
      goto done;
    }
  }
  if (!all) list = Py_NewRef(Py_None);
done:
  Py_DECREF(data);
  return list;
}

static PyObject* tag_find(TagObject* o, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return find_impl(o, args, nargs, kwnames, 0);
}

static PyObject* tag_findall(TagObject* o, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return find_impl(o, args, nargs, kwnames, 1);
}

/* ---- walks --------------------------------------------------------------- */
/* A walk keeps one frame per tag on the way down: the tag (its object once
   user code may run), the next index and the count when the walk entered it.
   Tags that the walk passes without yielding get no object. Before an edit
   changes a list that a frame is in, before_edit() gives that frame a list
   of the objects it has still to visit, so that the walk goes on over the
   sub-tags as they were. */

typedef struct {
  TagObject* object; /* strong; NULL while only the walk itself runs */
  ZovaTag* tag;
  int next, end;
  PyObject* snapshot; /* list of objects still to visit, or NULL */
} Frame;

typedef struct WalkObject {
  PyObject_HEAD TagObject* start; /* strong */
  TagObject* last;                /* the tag yielded last, strong, not entered yet */
  PyObject* wanted;               /* bytes, or NULL for every tag */
  Frame* frames;
  Py_ssize_t depth, capacity;
  Py_ssize_t bare; /* the lowest frame without an object, or depth */
  int depths;      /* yield (depth, tag) */
  int sub_tags;    /* only the start's sub-tags: iteration over a tag */
  int started;
  struct WalkObject *next_walk, *prev_walk; /* the live walks */
} WalkObject;

static WalkObject* walks;

static int push_frame(WalkObject* w, TagObject* object, ZovaTag* tag) {
  if (w->depth == w->capacity) {
    Py_ssize_t capacity = w->capacity ? w->capacity * 2 : 16;
    Frame* grown = PyMem_Realloc(w->frames, (size_t)capacity * sizeof(Frame));
    if (!grown) {
      PyErr_NoMemory();
      return -1;
    }
    w->frames = grown;
    w->capacity = capacity;
  }
  if (object && w->bare == w->depth) w->bare++;
  Frame* f = &w->frames[w->depth++];
  f->object = object;
  Py_XINCREF(object);
  f->tag = tag;
  f->next = 0;
  f->end = bk_count(tag);
  f->snapshot = NULL;
  return 0;
}

static void pop_frame(WalkObject* w) {
  Frame* f = &w->frames[--w->depth];
  if (w->bare > w->depth) w->bare = w->depth;
  Py_CLEAR(f->snapshot);
  Py_CLEAR(f->object);
}

/* Gives every frame its object, before user code runs. */
static int materialize(WalkObject* w) {
  for (; w->bare < w->depth; w->bare++) {
    Frame* f = &w->frames[w->bare];
    f->object = kid_object(w->frames[w->bare - 1].object, f->tag);
    if (!f->object) return -1;
  }
  return 0;
}

static int wanted_name(WalkObject* w, ZovaTag* tag) {
  return !w->wanted || strcmp(bk_name(tag), PyBytes_AS_STRING(w->wanted)) == 0;
}

static PyObject* yield(WalkObject* w, TagObject* object) {
  /* object: a new reference */
  w->last = object;
  if (!w->depths) return Py_NewRef(object);
  return Py_BuildValue("(nO)", w->depth, (PyObject*)object);
}

static PyObject* walk_next(WalkObject* w) {
  if (!w->started) {
    w->started = 1;
    if (!w->start->tag) return raise_freed();
    if (!w->sub_tags && (!w->wanted || strcmp(bk_name(w->start->tag), PyBytes_AS_STRING(w->wanted)) == 0)) {
      Py_INCREF(w->start);
      return yield(w, w->start); /* depth 0: no frame yet */
    }
    if (push_frame(w, w->start, w->start->tag) < 0) return NULL;
  }
  if (w->last) {
    TagObject* last = w->last;
    w->last = NULL;
    int failed = !w->sub_tags && last->tag && bk_count(last->tag) ? push_frame(w, last, last->tag) : 0;
    Py_DECREF(last);
    if (failed) return NULL;
  }
  while (w->depth) {
    Frame* f = &w->frames[w->depth - 1];
    if (f->object && !f->object->tag) { /* freed since it was entered */
      pop_frame(w);
      continue;
    }
    if (f->snapshot) {
      if (f->next >= PyList_GET_SIZE(f->snapshot)) {
        pop_frame(w);
        continue;
      }
      TagObject* kid = (TagObject*)PyList_GET_ITEM(f->snapshot, f->next);
      f->next++;
      if (!kid->tag) continue;
      if (wanted_name(w, kid->tag)) {
        if (materialize(w) < 0) return NULL;
        Py_INCREF(kid);
        return yield(w, kid);
      }
      if (push_frame(w, kid, kid->tag) < 0) return NULL;
      continue;
    }
    if (f->next >= f->end) {
      pop_frame(w);
      continue;
    }
    ZovaTag* sub = bk_sub(f->tag, f->next, 0);
    f->next++;
    if (!sub) continue;
    if (wanted_name(w, sub)) {
      if (materialize(w) < 0) return NULL;
      TagObject* kid = kid_object(w->frames[w->depth - 1].object, sub);
      if (!kid) return NULL;
      return yield(w, kid);
    }
    if (push_frame(w, NULL, sub) < 0) return NULL;
  }
  return NULL; /* StopIteration */
}

static void walk_dealloc(WalkObject* w) {
  if (w->prev_walk)
    w->prev_walk->next_walk = w->next_walk;
  else if (walks == w)
    walks = w->next_walk;
  if (w->next_walk) w->next_walk->prev_walk = w->prev_walk;
  while (w->depth) pop_frame(w);
  PyMem_Free(w->frames);
  Py_XDECREF(w->last);
  Py_XDECREF(w->wanted);
  Py_XDECREF(w->start);
  PyObject_Free(w);
}

static PyObject* new_walk(TagObject* o, PyObject* wanted, int depths, int sub_tags) {
  if (!live(o)) return NULL;
  WalkObject* w = PyObject_New(WalkObject, &Walk_Type);
  if (!w) return NULL;
  w->start = (TagObject*)Py_NewRef(o);
  w->last = NULL;
  w->wanted = wanted; /* the reference passes to the walk */
  w->frames = NULL;
  w->depth = w->capacity = w->bare = 0;
  w->depths = depths;
  w->sub_tags = sub_tags;
  w->started = 0;
  w->prev_walk = NULL;
  w->next_walk = walks;
  if (walks) walks->prev_walk = w;
  walks = w;
  return (PyObject*)w;
}

static PyObject* tag_iter_method(TagObject* o, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* name = Py_None;
  Py_ssize_t given = nargs + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
  if (given > 1) {
    PyErr_SetString(PyExc_TypeError, "iter() takes at most one tag name");
    return NULL;
  }
  if (given == 1) name = args[0];
  PyObject* wanted = NULL;
  if (name != Py_None && !(PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "*") == 0)) {
    if (!(wanted = encode(name, "a tag name"))) return NULL;
  }
  PyObject* walk = new_walk(o, wanted, 0, 0);
  if (!walk) Py_XDECREF(wanted);
  return walk;
}

static PyObject* tag_walk_method(TagObject* o, PyObject* unused) { return new_walk(o, NULL, 1, 0); }

static PyTypeObject Walk_Type = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "bkzova._ext.Walk",
    .tp_basicsize = sizeof(WalkObject),
    .tp_dealloc = (destructor)walk_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_iter = PyObject_SelfIter,
    .tp_iternext = (iternextfunc)walk_next,
};

/* ---- primitives for the editing side -------------------------------------- */

static TagObject* as_tag(PyObject* object) {
  if (!Py_IS_TYPE(object, tag_type)) {
    PyErr_SetString(PyExc_TypeError, "a Tag is needed");
    return NULL;
  }
  return (TagObject*)object;
}

/* own(address): a new object for a root that Python now owns. */
static PyObject* ext_own(PyObject* module, PyObject* address) {
  if (address == Py_None) Py_RETURN_NONE; /* ctypes gives None for a null handle */
  ZovaTag* tag = PyLong_AsVoidPtr(address);
  if (!tag) {
    if (PyErr_Occurred()) return NULL;
    Py_RETURN_NONE;
  }
  TagObject* o = new_object(tag);
  if (!o) return NULL;
  o->owned = 1;
  return (PyObject*)o;
}

/* detached(holder, address): the one object of the tag at address, which
   the library has just taken out of holder's list: now a root that Python
   owns. */
static PyObject* ext_detached(PyObject* module, PyObject* const* args, Py_ssize_t nargs) {
  TagObject* holder;
  if (nargs != 2 || !(holder = as_tag(args[0]))) return NULL;
  ZovaTag* tag = PyLong_AsVoidPtr(args[1]);
  if (!tag) return PyErr_Occurred() ? NULL : Py_NewRef(Py_None);
  TagObject* o = holder->kids ? find_kid(holder, tag) : NULL;
  if (o) {
    Py_INCREF(o);
    unlink_kid(o);
    release_keeper(holder);
  } else if (!(o = new_object(tag))) {
    return NULL;
  }
  o->owned = 1;
  return (PyObject*)o;
}

/* moved(child, holder): the library has just made holder's tag hold the
   child's tag. */
static PyObject* ext_moved(PyObject* module, PyObject* const* args, Py_ssize_t nargs) {
  TagObject *child, *holder;
  if (nargs != 2 || !(child = as_tag(args[0])) || !(holder = as_tag(args[1]))) return NULL;
  TagObject* old = child->keeper;
  if (old == holder) Py_RETURN_NONE;
  if (old) unlink_kid(child);
  child->owned = 0; /* the tree frees it now */
  if (link_kid(holder, child) < 0) {
    if (old) release_keeper(old);
    return PyErr_NoMemory();
  }
  if (old) release_keeper(old);
  Py_RETURN_NONE;
}

/* mark_freed(tag, include_self): marks every live object in the sub-tree
   (the tag's own too, or only those below it) as freed, before the library
   frees it. */
static PyObject* ext_mark_freed(PyObject* module, PyObject* const* args, Py_ssize_t nargs) {
  TagObject* top;
  if (nargs != 2 || !(top = as_tag(args[0]))) return NULL;
  int include_self = PyObject_IsTrue(args[1]);
  /* Gather the objects first (held), then cut their links, then let go. */
  PyObject* gathered = PyList_New(0);
  if (!gathered) return NULL;
  if (include_self && PyList_Append(gathered, (PyObject*)top) < 0) goto failed;
  for (TagObject* k = top->kids; k; k = k->next)
    if (PyList_Append(gathered, (PyObject*)k) < 0) goto failed;
  for (Py_ssize_t i = include_self ? 1 : 0; i < PyList_GET_SIZE(gathered); i++) {
    TagObject* o = (TagObject*)PyList_GET_ITEM(gathered, i);
    for (TagObject* k = o->kids; k; k = k->next)
      if (PyList_Append(gathered, (PyObject*)k) < 0) goto failed;
  }
  PyObject* keepers = PyList_New(0);
  if (!keepers) goto failed;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(gathered); i++) {
    TagObject* o = (TagObject*)PyList_GET_ITEM(gathered, i);
    TagObject* keeper = o->keeper;
    if (keeper) {
      unlink_kid(o);
      /* keepers' references go last, in a list that owns them */
      if (PyList_Append(keepers, (PyObject*)keeper) < 0) PyErr_Clear();
      Py_DECREF(keeper);
    }
    o->tag = NULL;
    o->owned = 0;
  }
  Py_DECREF(keepers);
  Py_DECREF(gathered);
  Py_RETURN_NONE;
failed:
  Py_DECREF(gathered);
  return NULL;
}

/* before_edit(tag): the live walks that are inside tag's list take the
   objects they have still to visit there, before the list changes. */
static PyObject* ext_before_edit(PyObject* module, PyObject* object) {
  TagObject* o = as_tag(object);
  if (!o) return NULL;
  for (WalkObject* w = walks; w; w = w->next_walk) {
    for (Py_ssize_t i = 0; i < w->depth; i++) {
      Frame* f = &w->frames[i];
      if (f->object != o || f->snapshot || !o->tag) continue;
      int count = bk_count(o->tag);
      int end = f->end < count ? f->end : count;
      PyObject* rest = PyList_New(0);
      if (!rest) return NULL;
      for (int index = f->next; index < end; index++) {
        TagObject* kid = kid_object(o, bk_sub(o->tag, index, 0));
        if (!kid || PyList_Append(rest, (PyObject*)kid) < 0) {
          Py_XDECREF(kid);
          Py_DECREF(rest);
          return NULL;
        }
        Py_DECREF(kid);
      }
      f->snapshot = rest;
      f->next = 0;
    }
  }
  Py_RETURN_NONE;
}

static int bind_function(PyObject* functions, const char* name, void** slot) {
  PyObject* address = PyDict_GetItemString(functions, name);
  if (!address) {
    PyErr_Format(PyExc_KeyError, "bind() lacks %s", name);
    return -1;
  }
  *slot = PyLong_AsVoidPtr(address);
  return *slot ? 0 : -1;
}

/* bind(functions, FreedTagError, find, findall): the exports' addresses by
   name, the package's error for a freed tag and the path language. */
static PyObject* ext_bind(PyObject* module, PyObject* const* args, Py_ssize_t nargs) {
  if (nargs != 4 || !PyDict_Check(args[0])) {
    PyErr_SetString(PyExc_TypeError, "bind(functions, FreedTagError, find, findall)");
    return NULL;
  }
  struct {
    const char* name;
    void** slot;
  } exports[] = {
      {"bkCreateZovaTag", (void**)&bk_create},
      {"bkDeleteZovaTag", (void**)&bk_delete},
      {"bkGetZovaTagName", (void**)&bk_name},
      {"bkGetZovaTagValue", (void**)&bk_value},
      {"bkSetZovaTagValue", (void**)&bk_set_value},
      {"bkGetZovaTagSubTagCount", (void**)&bk_count},
      {"bkGetZovaTagSubTag", (void**)&bk_sub},
      {"bkGetZovaTagAttr", (void**)&bk_attr},
      {"bkGetZovaTagAttrCount", (void**)&bk_attr_count},
      {"bkGetZovaTagAttrName", (void**)&bk_attr_name},
      {"bkGetZovaTagAttrValue", (void**)&bk_attr_value},
  };
  for (size_t i = 0; i < sizeof exports / sizeof exports[0]; i++)
    if (bind_function(args[0], exports[i].name, exports[i].slot) < 0) return NULL;
  Py_XSETREF(freed_error, Py_NewRef(args[1]));
  Py_XSETREF(path_find, Py_NewRef(args[2]));
  Py_XSETREF(path_findall, Py_NewRef(args[3]));
  if (!delete_name && !(delete_name = PyUnicode_InternFromString("_delete"))) return NULL;
  Py_XSETREF(default_delete, PyObject_GetAttr((PyObject*)tag_type, delete_name));
  PyErr_Clear();
  Py_RETURN_NONE;
}

/* live_objects(): how many tag objects the table and lists know of, for the
   tests of memory after a walk. */
static PyObject* ext_table_size(PyObject* module, PyObject* unused) {
  return Py_BuildValue("(nn)", (Py_ssize_t)table_count, (Py_ssize_t)(table ? table_mask + 1 : 0));
}

static PyGetSetDef tag_getset[] = {
    {"name", (getter)tag_get_name, NULL, "The tag's name: never empty, never changes.", NULL},
    {"tag", (getter)tag_get_name, NULL, "The tag's name, as ElementTree calls it.", NULL},
    {"value", (getter)tag_get_value, (setter)tag_set_value,
     "The tag's text (\"\" when it has none); settable, None sets \"\".", NULL},
    {"text", (getter)tag_get_value, NULL, "The tag's text, as ElementTree calls it (trimmed, runs joined).",
     NULL},
    {"parent", (getter)tag_get_parent, NULL, "The holding tag, or None for a root.", NULL},
    {"attrs", (getter)tag_get_attrs, NULL, "The attributes: a mapping-like view by name, and by index.",
     NULL},
    {"attrib", (getter)tag_get_attrs, NULL,
     "The attributes, as ElementTree calls them (the same view as attrs).", NULL},
    {"freed", (getter)tag_get_freed, NULL, "True once the tag behind this object has been freed.", NULL},
    {"owned", (getter)tag_get_owned, NULL, "True for a root that Python frees when this object goes.", NULL},
    {"_address", (getter)tag_get_address, NULL, "The tag's address, None once freed.", NULL},
    {"_as_parameter_", (getter)tag_get_address, NULL, "The handle, as ctypes passes it.", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyMethodDef tag_methods[] = {
    {"get", (PyCFunction)(void (*)(void))tag_get, METH_FASTCALL,
     "get(name, default=None): the value of the first attribute called name, else default."},
    {"items", (PyCFunction)tag_items, METH_NOARGS, "Every (name, value) pair of the attributes, in order."},
    {"keys", (PyCFunction)tag_keys, METH_NOARGS, "Every attribute name, in order."},
    {"find", (PyCFunction)(void (*)(void))tag_find, METH_FASTCALL | METH_KEYWORDS,
     "find(path, namespaces=None): the first sub-tag that path reaches, or None."},
    {"findall", (PyCFunction)(void (*)(void))tag_findall, METH_FASTCALL | METH_KEYWORDS,
     "findall(path, namespaces=None): every sub-tag that path reaches, in document order."},
    {"iter", (PyCFunction)(void (*)(void))tag_iter_method, METH_FASTCALL | METH_KEYWORDS,
     "iter(tag_name=None): this tag and every tag below it, in document order, or only those called "
     "tag_name."},
    {"walk", (PyCFunction)tag_walk_method, METH_NOARGS,
     "walk(): (depth, tag) for this tag (depth 0) and every tag below it, in document order."},
    {"_children", (PyCFunction)(void (*)(void))tag_children, METH_FASTCALL, "The objects of every sub-tag."},
    {NULL, NULL, 0, NULL},
};

static PyMemberDef tag_members[] = {
    {"__weaklistoffset__", Py_T_PYSSIZET, offsetof(TagObject, weakrefs), Py_READONLY, NULL},
    {NULL, 0, 0, 0, NULL},
};

static PyType_Slot tag_slots[] = {
    {Py_tp_dealloc, tag_dealloc},
    {Py_tp_doc, "One element: name, text value, ordered attributes, ordered sub-tags."},
    {Py_tp_iter, tag_iter},
    {Py_tp_methods, tag_methods},
    {Py_tp_getset, tag_getset},
    {Py_tp_members, tag_members},
    {Py_tp_new, tag_new},
    {Py_tp_free, PyObject_Free},
    {Py_sq_length, tag_length},
    {Py_sq_item, tag_item},
    {Py_sq_contains, tag_contains},
    {Py_mp_length, tag_length},
    {Py_mp_subscript, tag_subscript},
    {0, NULL},
};

static PyType_Spec tag_type_form = {"bkzova.Tag", sizeof(TagObject), 0, Py_TPFLAGS_DEFAULT, tag_slots};

/* ---- Attrs: reading ------------------------------------------------------ */

static void attrs_dealloc(AttrsObject* view) {
  TagObject* tag = view->tag;
  PyTypeObject* type = Py_TYPE(view);
  type->tp_free((PyObject*)view);
  Py_DECREF(type);
  Py_XDECREF(tag);
}

static PyObject* attrs_new(PyTypeObject* type, PyObject* args, PyObject* kwds) {
  PyObject* tag;
  if (!PyArg_ParseTuple(args, "O!:Attrs", tag_type, &tag)) return NULL;
  AttrsObject* view = (AttrsObject*)type->tp_alloc(type, 0);
  if (view) view->tag = (TagObject*)Py_NewRef(tag);
  return (PyObject*)view;
}

static Py_ssize_t attrs_length(AttrsObject* view) {
  if (!live(view->tag)) return -1;
  return bk_attr_count(view->tag->tag);
}

static PyObject* attrs_subscript(AttrsObject* view, PyObject* key) {
  ZovaTag* tag = view->tag->tag;
  if (PyLong_Check(key)) {
    if (!live(view->tag)) return NULL;
    int count = bk_attr_count(tag);
    Py_ssize_t index = PyLong_AsSsize_t(key);
    if (index == -1 && PyErr_Occurred()) {
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return NULL;
      PyErr_Clear();
      index = PY_SSIZE_T_MAX;
    }
    if (index < 0) index += count;
    if (index < 0 || index >= count) {
      PyErr_SetString(PyExc_IndexError, "attribute index out of range");
      return NULL;
    }
    PyObject* name = decode(bk_attr_name(tag, (int)index));
    PyObject* value = name ? decode(bk_attr_value(tag, (int)index)) : NULL;
    PyObject* pair = value ? PyTuple_Pack(2, name, value) : NULL;
    Py_XDECREF(name);
    Py_XDECREF(value);
    return pair;
  }
  PyObject* data = encode(key, "an attribute name");
  if (!data) return NULL;
  if (!live(view->tag)) {
    Py_DECREF(data);
    return NULL;
  }
  const char* value = bk_attr(tag, PyBytes_AS_STRING(data));
  Py_DECREF(data);
  if (!value) {
    PyErr_SetObject(PyExc_KeyError, key);
    return NULL;
  }
  return decode(value);
}

static int attrs_contains(AttrsObject* view, PyObject* name) {
  if (!PyUnicode_Check(name) && !PyBytes_Check(name)) return 0;
  PyObject* data = encode(name, "an attribute name");
  if (!data) return -1;
  if (!live(view->tag)) {
    Py_DECREF(data);
    return -1;
  }
  int found = bk_attr(view->tag->tag, PyBytes_AS_STRING(data)) != NULL;
  Py_DECREF(data);
  return found;
}

static PyObject* attrs_get(AttrsObject* view, PyObject* const* args, Py_ssize_t nargs) {
  return tag_get(view->tag, args, nargs);
}

static PyObject* attrs_items(AttrsObject* view, PyObject* unused) { return attribute_list(view->tag, 0); }
static PyObject* attrs_keys(AttrsObject* view, PyObject* unused) { return attribute_list(view->tag, 1); }
static PyObject* attrs_values(AttrsObject* view, PyObject* unused) { return attribute_list(view->tag, 2); }

static PyObject* attrs_iter(AttrsObject* view) {
  PyObject* names = attribute_list(view->tag, 1);
  if (!names) return NULL;
  PyObject* it = PyObject_GetIter(names);
  Py_DECREF(names);
  return it;
}

static PyObject* attrs_get_tag(AttrsObject* view, void* closure) { return Py_NewRef(view->tag); }

static PyMethodDef attrs_methods[] = {
    {"get", (PyCFunction)(void (*)(void))attrs_get, METH_FASTCALL,
     "get(name, default=None): the value of the first attribute called name, else default."},
    {"items", (PyCFunction)attrs_items, METH_NOARGS,
     "Every (name, value) pair, in order, duplicates included."},
    {"keys", (PyCFunction)attrs_keys, METH_NOARGS, "Every name, in order, duplicates included."},
    {"values", (PyCFunction)attrs_values, METH_NOARGS, "Every value, in order."},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef attrs_getset[] = {
    {"_tag", (getter)attrs_get_tag, NULL, "The tag whose attributes these are.", NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyType_Slot attrs_slots[] = {
    {Py_tp_dealloc, attrs_dealloc},
    {Py_tp_doc, "The attributes of a tag, in document order; names may repeat."},
    {Py_tp_iter, attrs_iter},
    {Py_tp_methods, attrs_methods},
    {Py_tp_getset, attrs_getset},
    {Py_tp_new, attrs_new},
    {Py_tp_free, PyObject_Free},
    {Py_sq_contains, attrs_contains},
    {Py_mp_length, attrs_length},
    {Py_mp_subscript, attrs_subscript},
    {0, NULL},
};

static PyType_Spec attrs_type_form = {"bkzova.Attrs", sizeof(AttrsObject), 0, Py_TPFLAGS_DEFAULT,
                                      attrs_slots};

/* ---- the module ------------------------------------------------------------ */

static PyMethodDef module_methods[] = {
    {"bind", (PyCFunction)(void (*)(void))ext_bind, METH_FASTCALL,
     "bind(functions, FreedTagError, find, findall)"},
    {"own", (PyCFunction)ext_own, METH_O, "own(address): a new object for a root that Python owns."},
    {"detached", (PyCFunction)(void (*)(void))ext_detached, METH_FASTCALL,
     "detached(holder, address): the object of a tag just taken out of holder's list, now owned."},
    {"moved", (PyCFunction)(void (*)(void))ext_moved, METH_FASTCALL,
     "moved(child, holder): holder's tag now holds child's."},
    {"mark_freed", (PyCFunction)(void (*)(void))ext_mark_freed, METH_FASTCALL,
     "mark_freed(tag, include_self): marks the live objects of a sub-tree about to be freed."},
    {"before_edit", (PyCFunction)ext_before_edit, METH_O,
     "before_edit(tag): live walks inside tag's list take what they have still to visit."},
    {"table_size", (PyCFunction)ext_table_size, METH_NOARGS, "(entries, capacity) of the table of kids."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "bkzova._ext",
    "The reading side of bkzova.Tag, compiled.",
    -1,
    module_methods,
    NULL,
    NULL,
    NULL,
    NULL,
};

PyMODINIT_FUNC PyInit__ext(void) {
  if (PyType_Ready(&Walk_Type) < 0) return NULL;
  if (!tag_type && !(tag_type = (PyTypeObject*)PyType_FromSpec(&tag_type_form))) return NULL;
  if (!attrs_type && !(attrs_type = (PyTypeObject*)PyType_FromSpec(&attrs_type_form))) return NULL;
  PyObject* module = PyModule_Create(&module_def);
  if (!module) return NULL;
  if (PyModule_AddObjectRef(module, "Tag", (PyObject*)tag_type) < 0 ||
      PyModule_AddObjectRef(module, "Attrs", (PyObject*)attrs_type) < 0) {
    Py_DECREF(module);
    return NULL;
  }
  return module;
}
