#include "zova_parser.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include "../tag/hints.h"
#include "../tag/list_limit.h"

namespace {

// One test of a bit in a mask instead of four comparisons.
bool IsXmlSpace(char byte) {
  constexpr std::uint64_t kSpaces = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') |
                                    (std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\r');
  const unsigned char code = static_cast<unsigned char>(byte);
  return code <= ' ' && ((kSpaces >> code) & 1) != 0;
}

// Below this many waiting children a holder needs no more than room on the
// stack for the next one; at it, it is at the list limit or its children
// start to join its list directly.
constexpr std::size_t kMostWaitingOrLimit =
    ZovaParser::kMostWaiting < kMaxListEntries ? ZovaParser::kMostWaiting : kMaxListEntries;

}  // namespace

ZovaParser::ZovaParser()
    : xmlParser(nullptr), rootHold(""), rootHandedOut(false), run(Run::kNoRun), failed(false) {}

ZovaParser* ZovaParser::Create() {
  ZovaParser* parser = new ZovaParser();
  try {
    parser->pendingText.reserve(128);
  } catch (...) {
    delete parser;
    throw;
  }
  parser->xmlParser = XML_ParserCreate(nullptr);
  if (parser->xmlParser == nullptr) {
    delete parser;
    return nullptr;
  }
  ExpatFeed::Prepare(parser->xmlParser);
  XML_SetUserData(parser->xmlParser, parser);
  XML_SetElementHandler(parser->xmlParser, &ZovaParser::OnStartElement, &ZovaParser::OnEndElement);
  XML_SetCharacterDataHandler(parser->xmlParser, &ZovaParser::OnCharacterData);
  return parser;
}

ZovaParser::~ZovaParser() {
  if (xmlParser != nullptr) XML_ParserFree(xmlParser);
  // An unfinished document, and a finished root never handed out, are
  // reachable from nowhere else: free them. A root handed out without the
  // detach flag becomes the caller's alone.
  FreeUnfinished();
  if (rootHold.subTags.empty()) return;
  if (rootHandedOut) {
    rootHold.DetachSubTag(rootHold.subTags[0]);
  } else {
    rootHold.ClearSubTag();
  }
}

bool ZovaParser::ParseBuffer(const char* bytes, int count, bool final) {
  // A failure is final. So is a negative count: expat would refuse it
  // without entering its error state and parse the next buffer into the
  // tags already discarded.
  if (failed) return false;
  if (count >= 0 && feed.Feed(xmlParser, bytes, count, final)) return true;
  failed = true;
  feed.Release();
  return DiscardDocument();
}

ZovaTag* ZovaParser::GetRoot(bool detach) {
  // A root that the caller has handed to a list or deleted since has left
  // the hold already.
  if (rootHold.subTags.empty()) return nullptr;
  ZovaTag* const root = rootHold.subTags[0];
  if (detach) {
    rootHold.DetachSubTag(root);
  } else {
    rootHandedOut = true;
  }
  return root;
}

void ZovaParser::FreeUnfinished() noexcept {
  // An open tag holds only finished children (those of a wide element that
  // joined its list at once), and each waiting child is a whole subtree
  // that nothing else holds: each goes once.
  for (const OpenTag& open : openTags) ZovaTag::Delete(open.tag);
  for (ZovaTag* child : waitingChildren) ZovaTag::Delete(child);
  openTags.clear();
  waitingChildren.clear();
}

bool ZovaParser::DiscardDocument() {
  if (openTags.empty()) {
    rootHold.ClearSubTag();  // the root, if the parser still holds it
  } else {
    FreeUnfinished();
  }
  return false;
}

void ZovaParser::StopOutOfMemory() {
  // No exception may unwind through expat's frames: let XML_Parse return an
  // error, which discards the document. expat may still report part of the
  // token it is in. It looks up the element handlers at each event, so
  // taking them away silences them; but within a run of text it keeps
  // calling the character-data handler it found at the run's start (it
  // converts a run piece by piece), so that handler tests `failed` itself.
  failed = true;
  XML_SetElementHandler(xmlParser, nullptr, nullptr);
  XML_SetCharacterDataHandler(xmlParser, nullptr);
  XML_StopParser(xmlParser, XML_FALSE);
}

void ZovaParser::FlushText() {
  if (run == Run::kInValue) {
    // The run's first byte in the value is not white space, so trimming
    // its end never reaches earlier text.
    run = Run::kNoRun;
    TreeBuilder::TrimTextEnd(*openTags.back().tag, IsXmlSpace);
  } else if (run == Run::kCollected) {
    // No run at all is the common case (indentation is never kept): it
    // costs the two tests here and no call.
    FlushPendingText();
  }
}

void ZovaParser::FlushPendingText() {
  if (openTags.empty()) return;
  // A collected run begins with a byte that is not white space, so only
  // the end needs trimming, and something is always left.
  const char* const text = pendingText.data();
  std::size_t end = pendingText.size();
  while (IsXmlSpace(text[end - 1])) --end;
  builder.SetText(*openTags.back().tag, text, end);
  pendingText.clear();  // keeps its storage
  run = Run::kNoRun;
}

void ZovaParser::GrowOpenTags() { openTags.Grow(16); }

void ZovaParser::GrowWaitingChildren() {
  // Geometric, as in a wide document one element has most of the tags.
  waitingChildren.Grow(64);
}

inline void ZovaParser::MakeRoomForChild(OpenTag& holder) {
  // Room that the child's subtree takes on the waiting stack is handed back
  // when the child ends, so the room made here is still there then.
  if (holder.ChildrenJoinDirectly()) {
    if (TreeBuilder::HasRoomToJoin(*holder.tag)) return;
  } else if (waitingChildren.size() - holder.firstChild < kMostWaitingOrLimit && !waitingChildren.full()) {
    return;
  }
  MakeRoomForChildSlowly(holder);
}

[[gnu::noinline]] void ZovaParser::MakeRoomForChildSlowly(OpenTag& holder) {
  if (holder.ChildrenJoinDirectly()) {
    TreeBuilder::MakeRoomToJoin(*holder.tag);  // refuses a list at its limit
    return;
  }
  const std::size_t waiting = waitingChildren.size() - holder.firstChild;
  if (waiting >= kMaxListEntries) throw std::length_error("sub-tag list too long");
  if (waiting < kMostWaiting) {
    GrowWaitingChildren();  // it is full
    return;
  }
  // The children waiting so far move into a list that the later ones join
  // at once, which keeps the waiting stack short however wide the element
  // is.
  TreeBuilder::StartJoinedList(*holder.tag, waitingChildren.begin() + holder.firstChild, waiting);
  waitingChildren.Truncate(holder.firstChild);
  holder.firstChild = kJoinsDirectly;
}

BKZOVA_ALWAYS_INLINE void ZovaParser::StartElement(const char* name, const char** attrs) {
  FlushText();
  // Room among the holder's children and on the stack before the tag
  // exists, so that once made (the builder frees what it made of a tag
  // that fails) it is always the parser's and its end cannot fail.
  if (!openTags.empty()) MakeRoomForChild(openTags.back());
  if (openTags.full()) GrowOpenTags();
  ZovaTag* const tag = builder.MakeTag(name, attrs);
  openTags.PushReserved({tag, waitingChildren.size()});
}

inline void ZovaParser::CloseInnermost(const OpenTag* open) noexcept {
  ZovaTag* const tag = open->tag;
  if (open == openTags.begin()) {
    openTags.pop_back();
    FinishDocument(tag);
    return;
  }
  // The parent is set now, while the tag is still in the cache, instead of
  // when its holder ends: a pass over the children then would touch every
  // tag of a wide document once more. No caller sees a waiting tag, and
  // freeing one never reads its parent.
  const OpenTag& holder = open[-1];
  tag->parent = holder.tag;
  if (holder.ChildrenJoinDirectly()) {
    TreeBuilder::Join(*holder.tag, tag);
  } else {
    waitingChildren.PushReserved(tag);
  }
  openTags.pop_back();
}

void ZovaParser::EndElement() {
  FlushText();
  const OpenTag* const open = openTags.end() - 1;
  const std::size_t waiting = waitingChildren.size();
  // A leaf, the most common element, keeps its empty list and takes the
  // straight path.
  if (BKZOVA_UNLIKELY(waiting != open->firstChild)) {
    // A single child, the most common holder after a leaf, is held in the
    // list's own field: no block, nothing that can fail. (An element whose
    // children joined its list directly has no index to be one below.)
    if (waiting - 1 == open->firstChild && waiting != 0) {
      waitingChildren.pop_back();
      builder.GiveChildren(*open->tag, waitingChildren.end(), 1);
      CloseInnermost(open);
      return;
    }
    EndElementWithChildren();
    return;
  }
  // A leaf keeps its empty list.
  CloseInnermost(open);
}

[[gnu::noinline]] void ZovaParser::EndElementWithChildren() {
  const OpenTag* const open = openTags.end() - 1;
  const std::size_t first = open->firstChild;
  // Only the list can fail, and it comes while the tag is still open: its
  // children are then still waiting, and the parser frees them. The
  // children already name this tag as their parent.
  if (!open->ChildrenJoinDirectly()) {
    builder.GiveChildren(*open->tag, waitingChildren.begin() + first, waitingChildren.size() - first);
    waitingChildren.Truncate(first);
  }
  CloseInnermost(open);
}

void ZovaParser::FinishDocument(ZovaTag* outermost) noexcept {
  // One child is held in the list's own field: nothing can fail.
  outermost->parent = &rootHold;
  builder.GiveChildren(rootHold, &outermost, 1);
  // No more tags are coming: the slabs taken ahead for them go back now,
  // not when the parser is deleted.
  builder.Finish();
}

template <typename Step>
void ZovaParser::RunHandler(void* userData, Step&& step) noexcept {
  ZovaParser* const parser = static_cast<ZovaParser*>(userData);
  try {
    step(*parser);
  } catch (const std::bad_alloc&) {
    parser->StopOutOfMemory();
  } catch (const std::length_error&) {
    parser->StopOutOfMemory();
  }
}

void XMLCALL ZovaParser::OnStartElement(void* userData, const XML_Char* name, const XML_Char** attrs) {
  RunHandler(userData, [&](ZovaParser& parser) { parser.StartElement(name, attrs); });
}

void XMLCALL ZovaParser::OnEndElement(void* userData, const XML_Char* /*name*/) {
  RunHandler(userData, [](ZovaParser& parser) { parser.EndElement(); });
}

void XMLCALL ZovaParser::OnCharacterData(void* userData, const XML_Char* text, int length) {
  RunHandler(userData, [&](ZovaParser& parser) {
    if (!parser.failed) parser.CollectText(text, static_cast<std::size_t>(length));
  });
}

void ZovaParser::CollectText(const char* text, std::size_t count) {
  if (run == Run::kCollected) {
    pendingText.append(text, count);
  } else if (run == Run::kInValue) {
    ContinueRun(text, count);
  } else {
    StartRun(text, count);
  }
}

void ZovaParser::ContinueRun(const char* text, std::size_t count) {
  TreeBuilder::AppendText(*openTags.back().tag, text, count);
}

void ZovaParser::StartRun(const char* text, std::size_t count) {
  // Leading white space is what the next flush would trim first, so it
  // is not kept: indentation between tags then costs no append at all. The
  // first byte kept decides where the run goes (see Run): a later run of an
  // element that already has text is copied once, straight into its value.
  std::size_t begin = 0;
  while (begin < count && IsXmlSpace(text[begin])) ++begin;
  if (begin == count) return;
  ZovaTag* const tag = openTags.back().tag;
  if (tag->value.empty()) {
    pendingText.append(text + begin, count - begin);
    run = Run::kCollected;
  } else {
    TreeBuilder::AppendText(*tag, text + begin, count - begin);
    run = Run::kInValue;
  }
}
