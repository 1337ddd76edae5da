#include "zova_parser.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include "../tag/list_limit.h"

namespace {

// One test of a bit in a mask instead of four comparisons.
bool IsXmlSpace(char byte) {
  constexpr std::uint64_t kSpaces = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') |
                                    (std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\r');
  const unsigned char code = static_cast<unsigned char>(byte);
  return code <= ' ' && ((kSpaces >> code) & 1) != 0;
}

}  // namespace

ZovaParser::ZovaParser()
    : xmlParser(nullptr), root(nullptr), runInValue(false), outOfMemory(false), failed(false) {}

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
  XML_SetUserData(parser->xmlParser, parser);
  XML_SetElementHandler(parser->xmlParser, &ZovaParser::OnStartElement, &ZovaParser::OnEndElement);
  XML_SetCharacterDataHandler(parser->xmlParser, &ZovaParser::OnCharacterData);
  return parser;
}

ZovaParser::~ZovaParser() {
  if (xmlParser != nullptr) XML_ParserFree(xmlParser);
  // An unfinished document is reachable from nowhere else: free it. A root,
  // finished and handed out or not, is never freed here.
  FreeUnfinished();
}

bool ZovaParser::ParseBuffer(const char* bytes, int count, bool final) {
  // A failure is final. So is a negative count: expat would refuse it
  // without entering its error state and parse the next buffer into the
  // tags already discarded.
  if (failed) return false;
  if (count >= 0 && feed.Feed(xmlParser, bytes, count, final)) return true;
  failed = true;
  return DiscardDocument();
}

ZovaTag* ZovaParser::GetRoot(bool detach) {
  ForgetAttachedRoot();
  ZovaTag* const result = root;
  if (detach) root = nullptr;
  return result;
}

void ZovaParser::ForgetAttachedRoot() {
  // A root taken without the detach flag may have been handed to a list
  // since; it is that list's now.
  if (root != nullptr && root->parent != nullptr) root = nullptr;
}

void ZovaParser::FreeUnfinished() noexcept {
  // An open tag holds only finished children (those of a wide element that
  // joined its list at once), and each waiting child is a whole subtree
  // that nothing else holds: each goes once.
  for (const OpenTag& open : openTags) delete open.tag;
  for (ZovaTag* child : pendingChildren) delete child;
  openTags.clear();
  pendingChildren.clear();
}

bool ZovaParser::DiscardDocument() {
  ForgetAttachedRoot();
  if (openTags.empty()) {
    delete root;
    root = nullptr;
  } else {
    FreeUnfinished();
  }
  return false;
}

void ZovaParser::StopOutOfMemory() {
  // No exception may unwind through expat's frames: remember the failure and
  // let XML_Parse return an error, which discards the document.
  outOfMemory = true;
  XML_StopParser(xmlParser, XML_FALSE);
}

void ZovaParser::FlushText() {
  if (runInValue) {
    // The run went straight into the value; its first byte there is not
    // white space, so trimming its end never reaches earlier text.
    runInValue = false;
    openTags.back().tag->value.TrimEnd(IsXmlSpace);
  } else if (!pendingText.empty()) {
    // Nothing pending is the common case (indentation is never collected),
    // so that costs no call.
    FlushPendingText();
  }
}

void ZovaParser::FlushPendingText() {
  if (openTags.empty()) return;
  const char* const text = pendingText.data();
  std::size_t begin = 0;
  std::size_t end = pendingText.size();
  while (begin < end && IsXmlSpace(text[begin])) ++begin;
  while (end > begin && IsXmlSpace(text[end - 1])) --end;
  if (begin < end) openTags.back().tag->value.append(text + begin, end - begin, tagCarver);
  pendingText.clear();  // keeps its storage
}

void ZovaParser::StartElement(const char* name, const char** attrs) {
  FlushText();
  // A holder whose list is full refuses the child now, before the child's
  // subtree is built and waits among the others.
  if (!openTags.empty() && ChildrenSoFar(openTags.back()) >= kMaxListEntries) {
    throw std::length_error("sub-tag list too long");
  }
  // Room on the stack before the tag exists, so that once made it is
  // always the parser's and a failure below frees it with the rest.
  if (openTags.size() == openTags.capacity()) openTags.reserve(openTags.empty() ? 16 : openTags.size() * 2);
  // A few attributes get room in the tag's own block.
  std::size_t count = 0;
  for (const char** pair = attrs; pair[0] != nullptr; pair += 2) {
    if (pair[1][0] != '\0') ++count;
  }
  const std::size_t behind = count == 0 ? 0 : ZovaTagAttrList::BytesBehindTag(count);
  ZovaTag* const tag = behind == 0 ? new (tagCarver) ZovaTag(name) : new (tagCarver, behind) ZovaTag(name);
  // Field by field: a whole entry built on the stack and copied in was read
  // back before its two halves had been written, a stall on every element.
  OpenTag& open = openTags.emplace_back();
  open.tag = tag;
  open.firstChild = pendingChildren.size();
  if (count == 0) return;
  tag->attrs.Reserve(count, behind == 0 ? nullptr : tag->Behind(), tagCarver);
  for (const char** pair = attrs; pair[0] != nullptr; pair += 2)
    tag->attrs.AppendParsed(pair[0], pair[1], tagCarver);
}

void ZovaParser::GrowPendingChildren() {
  // Geometric, as in a wide document one element has most of the tags.
  pendingChildren.reserve(pendingChildren.empty() ? 64 : pendingChildren.size() * 2);
}

inline void ZovaParser::CloseInnermost(ZovaTag* tag) {
  if (openTags.size() == 1) {
    openTags.pop_back();
    FinishDocument(tag);
    return;
  }
  // Room among the holder's children first, while the tag is still open, so
  // that a failure leaves it the parser's.
  if (!RoomInHolderIsReady()) MakeRoomInHolder();
  openTags.pop_back();
  WaitForHolder(tag);
}

void ZovaParser::EndElement() {
  FlushText();
  const OpenTag& open = openTags.back();
  if (pendingChildren.size() != open.firstChild) {
    EndElementWithChildren();
    return;
  }
  // A leaf, the most common element, keeps its empty list.
  CloseInnermost(open.tag);
}

[[gnu::noinline]] void ZovaParser::EndElementWithChildren() {
  const OpenTag& open = openTags.back();
  ZovaTag* const tag = open.tag;
  const std::size_t first = open.firstChild;
  // Only the list and the room among the holder's children can fail, and
  // both come while the tag is still open: its children are then in its
  // list or still waiting, and the parser frees them either way. The
  // children already name this tag as their parent.
  if (first != kJoinsDirectly) {
    tag->subTags.AssignExactly(pendingChildren.data() + first, pendingChildren.size() - first, tagCarver);
    pendingChildren.resize(first);
  }
  CloseInnermost(tag);
}

void ZovaParser::FinishDocument(ZovaTag* outermost) noexcept {
  root = outermost;
  // No more tags are coming: the slabs taken ahead for them go back now,
  // not when the parser is deleted.
  tagCarver.ReleaseSpareSlabs();
}

std::size_t ZovaParser::ChildrenSoFar(const OpenTag& open) const {
  return open.firstChild == kJoinsDirectly ? open.tag->subTags.size()
                                           : pendingChildren.size() - open.firstChild;
}

void ZovaParser::MakeRoomInHolder() {
  OpenTag& holder = openTags[openTags.size() - 2];
  if (holder.firstChild == kJoinsDirectly) {
    holder.tag->ReserveOneMoreSubTag();
    return;
  }
  const std::size_t waiting = pendingChildren.size() - holder.firstChild;
  if (waiting < kMostWaiting) {
    GrowPendingChildren();  // it is full
    return;
  }
  // A list this long is a heap block of its own whatever its size, so an
  // exact one saves nothing: the children waiting so far move into it, with
  // room to grow, and the later ones join it at once, which keeps the
  // waiting stack short however wide the element is.
  holder.tag->subTags.reserve(waiting * 2);
  for (std::size_t i = holder.firstChild; i < pendingChildren.size(); ++i) {
    holder.tag->subTags.AppendReserved(pendingChildren[i]);
  }
  pendingChildren.resize(holder.firstChild);
  holder.firstChild = kJoinsDirectly;
}

void ZovaParser::WaitForHolder(ZovaTag* tag) {
  // The parent is set now, while the tag is still in the cache, instead of
  // when its holder ends: a pass over the children then would touch every
  // tag of a wide document once more. No caller sees a waiting tag, and
  // freeing one never reads its parent.
  OpenTag& holder = openTags.back();
  tag->parent = holder.tag;
  if (holder.firstChild == kJoinsDirectly) {
    holder.tag->subTags.AppendReserved(tag);  // into room made before
  } else {
    pendingChildren.push_back(tag);  // into room made before
  }
}

template <typename Step>
void ZovaParser::RunHandler(void* userData, Step&& step) noexcept {
  ZovaParser* const parser = static_cast<ZovaParser*>(userData);
  if (parser->outOfMemory) return;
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
  RunHandler(userData,
             [&](ZovaParser& parser) { parser.CollectText(text, static_cast<std::size_t>(length)); });
}

void ZovaParser::CollectText(const char* text, std::size_t count) {
  if (!pendingText.empty()) {
    pendingText.append(text, count);
  } else if (runInValue) {
    ContinueRun(text, count);
  } else {
    StartRun(text, count);
  }
}

void ZovaParser::ContinueRun(const char* text, std::size_t count) {
  openTags.back().tag->value.AppendRun(text, count);
}

void ZovaParser::StartRun(const char* text, std::size_t count) {
  // Leading white space is what the next flush would trim first, so it
  // need not be collected: indentation between tags then costs no append at
  // all.
  std::size_t begin = 0;
  while (begin < count && IsXmlSpace(text[begin])) ++begin;
  if (begin == count) return;
  // A later run of an element that already has text goes straight into its
  // value: the flush then only trims the end, and the run is copied once
  // instead of twice. The first run is collected, so that its value gets a
  // block of exactly its size.
  ZovaTag* const tag = openTags.back().tag;
  if (tag->value.empty()) {
    pendingText.append(text + begin, count - begin);
  } else {
    tag->value.AppendRun(text + begin, count - begin);
    runInValue = true;
  }
}
