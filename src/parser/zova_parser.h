// The document builder: one expat parser bound to a stack of open tags.
// expat reports start tags, end tags and character data; the parser trims
// the text, keeps the stacks, has the tree builder (tree_builder.h) make
// every tag, list and value, and hands the finished root to the caller.
//
// An element's children wait on a stack of their own until the element
// ends, and only then join its list, which is made for exactly their number:
// no list is grown and outgrown in the slabs while the document is built.
// Only an element with more children than a slab's block can hold gets a
// heap list at once, which its later children join as they end. Until the root
// ends no caller can reach any of these tags, so none of them needs to be in
// a tree before then (a waiting child already names the holder whose list
// it will join); the parser owns every open tag and every waiting child
// (each a finished subtree) and frees each once when the document is
// discarded.
//
// The finished root waits in the parser's root hold (zova_tag.h) for as long
// as the parser refers to it. A caller who hands it to a list, or deletes
// it, takes it out of the hold by the list rules, so the parser never reads
// or frees a root that is no longer its own; a root taken with the detach
// flag leaves the hold at once. Deleting the parser frees a root that it
// never handed out, as nobody else can reach it, and lets go of one that it
// handed out without the detach flag, which is the caller's alone from then
// on.
#pragma once

#include <expat.h>

#include "../tag/tree_builder.h"
#include "../tag/zova_tag.h"
#include "expat_feed.h"
#include "parser_stack.h"

// The states of a tag under construction, named here and nowhere else.
//
// Its children (OpenTag::firstChild): they wait on `waitingChildren`, from
// that index on, until the element ends and they become its list at once;
// or, past kMostWaiting of them, the element's list is a heap block that
// each child joins as it ends (kJoinsDirectly). A child is a finished
// subtree that names the element as its parent already.
//
// Its text, for the innermost element only (`run`): a tag event flushes
// the run into the value, trimmed, and so starts every element and every
// text after a child at kNoRun. The first byte of a run that is not white
// space decides where it goes: to `pendingText` when the value is empty,
// so that the value's first text gets a block of exactly its size; else
// straight into the value.
enum class Run : unsigned char {
  kNoRun,      // nothing since the last tag event but white space, which is not kept
  kCollected,  // in pendingText, from its first byte that is not white space
  kInValue,    // appended to the value, from its first byte that is not white space
};

struct ZovaParser {
  XML_Parser xmlParser;
  ZovaTag rootHold;        // holds the finished outermost element, until it leaves
  bool rootHandedOut;      // GetRoot returned the held root without detaching it
  ParserText pendingText;  // the run, while it is Run::kCollected
  Run run;                 // where the innermost element's current run of text goes
  // An element that has started and not ended, and where its finished
  // children begin on `waitingChildren`, or kJoinsDirectly.
  struct OpenTag {
    ZovaTag* tag;
    std::size_t firstChild;
    bool ChildrenJoinDirectly() const { return firstChild == kJoinsDirectly; }
  };
  static constexpr std::size_t kJoinsDirectly = static_cast<std::size_t>(-1);
  // The most children that wait for their element: a longer list is never
  // cut from a slab.
  static constexpr std::size_t kMostWaiting = TreeBuilder::kMostCarvedChildren;
  ParserStack<OpenTag> openTags;          // bottom: outermost; top: innermost
  ParserStack<ZovaTag*> waitingChildren;  // the finished children of the open elements, in order
  // A buffer failed, or memory ran out inside expat's handlers: the
  // document is gone for good and the handlers do nothing.
  bool failed;
  TreeBuilder builder;  // makes the document's tags, lists and text
  ExpatFeed feed;       // hands expat the buffers that could complete something

  // Returns null when expat cannot make a parser.
  static ZovaParser* Create();
  ~ZovaParser();

  ZovaParser(const ZovaParser&) = delete;
  ZovaParser& operator=(const ZovaParser&) = delete;

  bool ParseBuffer(const char* bytes, int count, bool final);
  // The finished root while the parser still holds it, or null.
  ZovaTag* GetRoot(bool detach);

 private:
  ZovaParser();

  static void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attrs);
  static void XMLCALL OnEndElement(void* userData, const XML_Char* name);
  static void XMLCALL OnCharacterData(void* userData, const XML_Char* text, int length);

  // Runs one handler's work on the parser that is expat's user data. No
  // exception may unwind through expat's frames: exhausted memory stops
  // expat, so XML_Parse fails and the document is discarded.
  template <typename Step>
  static void RunHandler(void* userData, Step&& step) noexcept;

  void StartElement(const char* name, const char** attrs);
  // Room for one more child of `holder`, the innermost open tag, made when
  // the child starts: its end then cannot fail. A holder whose list is full
  // refuses the child here, before the child's subtree is built.
  void MakeRoomForChild(OpenTag& holder);
  void MakeRoomForChildSlowly(OpenTag& holder);
  void GrowOpenTags();
  void GrowWaitingChildren();
  void CollectText(const char* text, std::size_t count);
  void StartRun(const char* text, std::size_t count);  // the first data since a tag event
  // More data of a run that went straight into the innermost value; kept
  // out of line, as most runs arrive in one piece.
  [[gnu::noinline]] void ContinueRun(const char* text, std::size_t count);
  void EndElement();
  void EndElementWithChildren();  // out of line: a leaf's end stays short
  // The innermost open tag, `open`, whose tag has its list, leaves the
  // stack: it becomes the root or waits among its holder's children, in
  // the room made when it started. Nothing here can fail.
  void CloseInnermost(const OpenTag* open) noexcept;
  void FinishDocument(ZovaTag* outermost) noexcept;  // the root element has ended
  void FlushText();
  void FlushPendingText();  // the collected run into the innermost value
  // Frees the open tags and the waiting children; keeps the stacks' room.
  void FreeUnfinished() noexcept;
  bool DiscardDocument();
  void StopOutOfMemory();
};
