// Fuzz target: the input is a program of calls on a small pool of tag
// handles. Each call's result is predicted by a reference model kept here,
// by the rules of the export, and after every call the model and the
// library's trees must agree in every count, order, parent, name, value and
// attribute. Handles of freed tags leave the pool, so none is used after it
// was freed. One parser may stay alive with its root borrowed into the
// pool: whatever the program does with that root, the parser's answers must
// follow from whether it still holds it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bkZova.h"
#include "operations_model.h"
#include "tree_checks.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
  bool Empty() const { return at >= size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::size_t Take(std::size_t most) {
    const std::size_t count = std::min(most, size - at);
    at += count;
    return count;
  }
  const char* Here() const { return reinterpret_cast<const char*>(data + at); }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

// Indexes and positions: small ones, the count's neighbourhood, and the
// negative and very large values that count as out of range.
int PickIndex(Input& in) {
  const std::uint8_t byte = in.Byte();
  switch (byte % 16) {
    case 13:
      return -1;
    case 14:
      return INT_MIN;
    case 15:
      return INT_MAX;
    default:
      return byte % 16 % 7;
  }
}

// A string argument: null, empty, one to four bytes of an alphabet, or (one
// time in sixteen) such bytes repeated to a length of 16 to 79, past any
// string kept inline.
// Tag and attribute names use letters only, so a tree can be written out as
// XML; values also hold the bytes that XML escapes and that trimming drops.
struct Text {
  bool null = false;
  std::string bytes;
  const char* get() const { return null ? nullptr : bytes.c_str(); }
  bool Empty() const { return null || bytes.empty(); }
};

Text PickText(Input& in, const char* alphabet) {
  const std::uint8_t byte = in.Byte();
  Text text;
  if (byte % 16 == 0) text.null = true;
  if (byte % 16 <= 1) return text;
  const std::size_t letters = std::strlen(alphabet);
  for (unsigned i = 0; i <= byte % 4; ++i) text.bytes += alphabet[in.Byte() % letters];
  if (byte % 16 == 15) {
    const std::size_t length = 16 + in.Byte() % 64;
    const std::string pattern = text.bytes;
    while (text.bytes.size() < length) text.bytes += pattern;
    text.bytes.resize(length);
  }
  return text;
}

const char kNameLetters[] = "abcd";
const char kValueLetters[] = "ab <&>\"'\t\n\r";

// Writes the subtree as XML. Every byte that XML would change (line ends,
// white space in attribute values) is written as a character reference.
bool WriteXml(const ModelTag* root, std::string& out) {
  struct Step {
    const ModelTag* tag;
    bool closing;
  };
  bool uniqueNames = true;
  std::vector<Step> pending{{root, false}};
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (step.closing) {
      out += "</" + step.tag->name + ">";
      continue;
    }
    const ModelTag& tag = *step.tag;
    out += "<" + tag.name;
    for (std::size_t i = 0; i < tag.attrs.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) uniqueNames &= tag.attrs[j].first != tag.attrs[i].first;
      out += " " + tag.attrs[i].first + "=\"";
      for (const char byte : tag.attrs[i].second) {
        switch (byte) {
          case '&':
            out += "&amp;";
            break;
          case '<':
            out += "&lt;";
            break;
          case '"':
            out += "&quot;";
            break;
          case '\t':
            out += "&#9;";
            break;
          case '\n':
            out += "&#10;";
            break;
          case '\r':
            out += "&#13;";
            break;
          default:
            out += byte;
        }
      }
      out += "\"";
    }
    out += ">";
    for (const char byte : tag.value) {
      switch (byte) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '\r':
          out += "&#13;";
          break;
        default:
          out += byte;
      }
    }
    pending.push_back({step.tag, true});
    for (auto child = tag.children.rbegin(); child != tag.children.rend(); ++child) {
      pending.push_back({*child, false});
    }
  }
  return uniqueNames;
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmedSpace(text[begin])) ++begin;
  while (end > begin && IsTrimmedSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The tree that parsing WriteXml's text gives: the same, values trimmed.
void CheckParsedCopy(const ModelTag* source, ZovaTag* parsed) {
  std::vector<std::pair<const ModelTag*, ZovaTag*>> pending{{source, parsed}};
  while (!pending.empty()) {
    auto [want, tag] = pending.back();
    pending.pop_back();
    FUZZ_CHECK(want->name == bkGetZovaTagName(tag));
    FUZZ_CHECK(Trimmed(want->value) == bkGetZovaTagValue(tag));
    FUZZ_CHECK(static_cast<std::size_t>(bkGetZovaTagAttrCount(tag)) == want->attrs.size());
    for (std::size_t i = 0; i < want->attrs.size(); ++i) {
      FUZZ_CHECK(want->attrs[i].first == bkGetZovaTagAttrName(tag, static_cast<int>(i)));
      FUZZ_CHECK(want->attrs[i].second == bkGetZovaTagAttrValue(tag, static_cast<int>(i)));
    }
    FUZZ_CHECK(static_cast<std::size_t>(bkGetZovaTagSubTagCount(tag)) == want->children.size());
    for (std::size_t i = 0; i < want->children.size(); ++i) {
      pending.emplace_back(want->children[i], bkGetZovaTagSubTag(tag, static_cast<int>(i), 0));
    }
  }
}

std::size_t Clamp(int position, std::size_t count) {
  return static_cast<unsigned>(position) < count ? static_cast<std::size_t>(position) : count;
}

bool InRange(int index, std::size_t count) { return static_cast<unsigned>(index) < count; }

class Program {
 public:
  explicit Program(Input& in) : in(in) {}
  ~Program() { EndLiveParser(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void Step() {
    switch (in.Byte() % 22) {
      case 0:
        Create();
        break;
      case 1:
      case 2:
        AddSubTag();
        break;
      case 3:
        GetSubTag();
        break;
      case 4:
        DelSubTag();
        break;
      case 5:
        ClearSubTags();
        break;
      case 6:
        DeleteTag();
        break;
      case 7:
        SetAttr();
        break;
      case 8:
        AddAttr();
        break;
      case 9:
        DelAttr();
        break;
      case 10:
        RemoveAttr();
        break;
      case 11:
        SetAttrNameValue();
        break;
      case 12:
        ClearAttrs();
        break;
      case 13:
        LookUpAttr();
        break;
      case 14:
        SetValue();
        break;
      case 15:
        Clone();
        break;
      case 16:
        ParseRaw();
        break;
      case 17:
        ParseWritten();
        break;
      case 18:
        PickParent();
        break;
      case 19:
        PickChild();
        break;
      case 20:
        ParseBorrowed();
        break;
      default:
        LiveParserStep();
        break;
    }
    model.CheckAll();
  }

 private:
  ModelTag*& PickSlot() { return model.Slot(in.Byte()); }
  static ZovaTag* Real(const ModelTag* tag) { return tag ? tag->real : nullptr; }

  void Create() {
    ModelTag*& slot = PickSlot();
    const Text name = PickText(in, kNameLetters);
    ZovaTag* real = bkCreateZovaTag(name.get());
    FUZZ_CHECK((real == nullptr) == name.Empty());
    if (real != nullptr) slot = model.NewRoot(real, name.get());
  }

  void AddSubTag() {
    ModelTag* tag = PickSlot();
    const int position = PickIndex(in);
    ModelTag* child = PickSlot();
    ZovaTag* result = bkAddZovaTagSubTag(Real(tag), position, Real(child));
    if (tag == nullptr || child == nullptr || (child->parent != tag && Model::IsAncestorOrSelf(child, tag))) {
      FUZZ_CHECK(result == nullptr);
      return;
    }
    FUZZ_CHECK(result == child->real);
    if (child->parent == tag) return;            // already there: stays where it is
    if (child == borrowed) parserHolds = false;  // the list has it now
    const std::size_t at = Clamp(position, tag->children.size());
    if (child->parent != nullptr) model.Detach(child);
    model.Insert(tag, at, child);
  }

  void GetSubTag() {
    ModelTag* tag = PickSlot();
    const int index = PickIndex(in);
    const bool detach = in.Byte() % 2 != 0;
    ModelTag*& destination = PickSlot();
    ZovaTag* result = bkGetZovaTagSubTag(Real(tag), index, detach ? -7 : 0);
    if (tag == nullptr || !InRange(index, tag->children.size())) {
      FUZZ_CHECK(result == nullptr);
      return;
    }
    ModelTag* child = tag->children[static_cast<std::size_t>(index)];
    FUZZ_CHECK(result == child->real);
    if (detach) model.Detach(child);
    destination = child;
  }

  void DelSubTag() {
    ModelTag* tag = PickSlot();
    ModelTag* child = PickSlot();
    const int result = bkDelZovaTagSubTag(Real(tag), Real(child));
    const bool held = tag != nullptr && child != nullptr && child->parent == tag;
    FUZZ_CHECK(result == (held ? 1 : 0));
    if (held) model.Free(child);
  }

  void ClearSubTags() {
    ModelTag* tag = PickSlot();
    FUZZ_CHECK(bkClearZovaTagSubTag(Real(tag)) == (tag ? 1 : 0));
    if (tag == nullptr) return;
    while (!tag->children.empty()) model.Free(tag->children.front());
  }

  void DeleteTag() {
    // A held tag is taken out of its holder's list before it is freed.
    ModelTag* tag = PickSlot();
    bkDeleteZovaTag(Real(tag));
    if (tag == borrowed) parserHolds = false;
    if (tag != nullptr) model.Free(tag);
  }

  void SetAttr() {
    ModelTag* tag = PickSlot();
    const Text name = PickText(in, kNameLetters);
    const Text value = PickText(in, kValueLetters);
    const int result = bkSetZovaTagAttr(Real(tag), name.get(), value.get());
    const bool stores = tag != nullptr && !name.Empty() && !value.Empty();
    FUZZ_CHECK(result == (stores ? 1 : 0));
    if (!stores) return;
    for (auto& entry : tag->attrs) {
      if (entry.first == name.bytes) {
        entry.second = value.bytes;
        return;
      }
    }
    tag->attrs.emplace_back(name.bytes, value.bytes);
  }

  void AddAttr() {
    ModelTag* tag = PickSlot();
    const Text name = PickText(in, kNameLetters);
    const Text value = PickText(in, kValueLetters);
    const int result = bkAddZovaTagAttr(Real(tag), name.get(), value.get());
    const bool stores = tag != nullptr && !name.Empty() && !value.Empty();
    FUZZ_CHECK(result == (stores ? 1 : 0));
    if (stores) tag->attrs.emplace_back(name.bytes, value.bytes);
  }

  void DelAttr() {
    ModelTag* tag = PickSlot();
    const Text name = PickText(in, kNameLetters);
    const int result = bkDelZovaTagAttr(Real(tag), name.get());
    if (tag == nullptr || name.null) {
      FUZZ_CHECK(result == 0);
      return;
    }
    for (auto entry = tag->attrs.begin(); entry != tag->attrs.end(); ++entry) {
      if (entry->first == name.bytes) {
        FUZZ_CHECK(result == 1);
        tag->attrs.erase(entry);
        return;
      }
    }
    FUZZ_CHECK(result == 0);
  }

  void RemoveAttr() {
    ModelTag* tag = PickSlot();
    const int index = PickIndex(in);
    const int result = bkRemoveZovaTagAttr(Real(tag), index);
    const bool removes = tag != nullptr && InRange(index, tag->attrs.size());
    FUZZ_CHECK(result == (removes ? 1 : 0));
    if (removes) tag->attrs.erase(tag->attrs.begin() + index);
  }

  void SetAttrNameValue() {
    ModelTag* tag = PickSlot();
    const int index = PickIndex(in);
    Text name = PickText(in, kNameLetters);
    Text value = PickText(in, kValueLetters);
    // Sometimes the new name or value is the entry's own string.
    const std::uint8_t own = in.Byte();
    const char* namePointer = name.get();
    const char* valuePointer = value.get();
    if (tag != nullptr && InRange(index, tag->attrs.size()) && own % 4 != 0) {
      const auto& entry = tag->attrs[static_cast<std::size_t>(index)];
      if (own % 2 == 1) {
        name = Text{false, entry.first};
        namePointer = bkGetZovaTagAttrName(tag->real, index);
      }
      if (own % 4 >= 2) {
        value = Text{false, entry.second};
        valuePointer = bkGetZovaTagAttrValue(tag->real, index);
      }
    }
    const int result = bkSetZovaTagAttrNameValue(Real(tag), index, namePointer, valuePointer);
    const bool stores =
        tag != nullptr && InRange(index, tag->attrs.size()) && !name.Empty() && !value.Empty();
    FUZZ_CHECK(result == (stores ? 1 : 0));
    if (stores) tag->attrs[static_cast<std::size_t>(index)] = {name.bytes, value.bytes};
  }

  void ClearAttrs() {
    ModelTag* tag = PickSlot();
    FUZZ_CHECK(bkClearZovaTagAttr(Real(tag)) == (tag ? 1 : 0));
    if (tag != nullptr) tag->attrs.clear();
  }

  void LookUpAttr() {
    ModelTag* tag = PickSlot();
    const Text name = PickText(in, kNameLetters);
    const int index = PickIndex(in);
    const char* found = bkGetZovaTagAttr(Real(tag), name.get());
    const char* byIndexName = bkGetZovaTagAttrName(Real(tag), index);
    const char* byIndexValue = bkGetZovaTagAttrValue(Real(tag), index);
    if (tag == nullptr) {
      FUZZ_CHECK(found == nullptr && byIndexName == nullptr && byIndexValue == nullptr);
      return;
    }
    const std::string* want = nullptr;
    if (!name.null) {
      for (const auto& entry : tag->attrs) {
        if (entry.first == name.bytes) {
          want = &entry.second;
          break;
        }
      }
    }
    FUZZ_CHECK(want == nullptr ? found == nullptr : found != nullptr && *want == found);
    if (InRange(index, tag->attrs.size())) {
      FUZZ_CHECK(byIndexName != nullptr && tag->attrs[static_cast<std::size_t>(index)].first == byIndexName);
      FUZZ_CHECK(byIndexValue != nullptr &&
                 tag->attrs[static_cast<std::size_t>(index)].second == byIndexValue);
    } else {
      FUZZ_CHECK(byIndexName == nullptr && byIndexValue == nullptr);
    }
  }

  void SetValue() {
    ModelTag* tag = PickSlot();
    const Text value = PickText(in, kValueLetters);
    const std::uint8_t from = in.Byte();
    if (tag != nullptr && from % 3 == 0) {
      // From inside the tag's own current value.
      const std::size_t skip = from / 3 % (tag->value.size() + 1);
      FUZZ_CHECK(bkSetZovaTagValue(tag->real, bkGetZovaTagValue(tag->real) + skip) == 1);
      tag->value.erase(0, skip);
      return;
    }
    FUZZ_CHECK(bkSetZovaTagValue(Real(tag), value.get()) == (tag ? 1 : 0));
    if (tag != nullptr) tag->value = value.bytes;
  }

  void Clone() {
    ModelTag* source = PickSlot();
    ModelTag*& destination = PickSlot();
    if (source != nullptr && model.AliveTags() + Model::SubtreeSize(source) > Model::kMostTags) return;
    ZovaTag* copy = bkCloneZovaTag(Real(source));
    if (source == nullptr) {
      FUZZ_CHECK(copy == nullptr);
      return;
    }
    CheckCopy(source->real, copy);
    CheckCopyMatchesModel(source, copy);
    destination = model.Mirror(copy);
  }

  // A copy must match the model exactly, untrimmed.
  static void CheckCopyMatchesModel(const ModelTag* source, ZovaTag* copy) {
    std::vector<std::pair<const ModelTag*, ZovaTag*>> pending{{source, copy}};
    while (!pending.empty()) {
      auto [want, tag] = pending.back();
      pending.pop_back();
      FUZZ_CHECK(want->value == bkGetZovaTagValue(tag));
      FUZZ_CHECK(static_cast<std::size_t>(bkGetZovaTagSubTagCount(tag)) == want->children.size());
      for (std::size_t i = 0; i < want->children.size(); ++i) {
        pending.emplace_back(want->children[i], bkGetZovaTagSubTag(tag, static_cast<int>(i), 0));
      }
    }
  }

  // A few bytes of the input as a document, in one buffer.
  void ParseRaw() {
    ModelTag*& destination = PickSlot();
    const std::size_t length = in.Byte() % 48;
    const char* bytes = in.Here();
    const std::size_t taken = in.Take(length);
    ZovaParser* parser = bkCreateZovaParser();
    FUZZ_CHECK(parser != nullptr);
    const int result = bkParserZovaBuffer(parser, bytes, static_cast<int>(taken), 1);
    FUZZ_CHECK(result == 0 || result == 1);
    ZovaTag* root = bkGetParserZova(parser, 1);
    FUZZ_CHECK((root != nullptr) == (result == 1));
    bkDeleteZovaParser(parser);
    if (root == nullptr) return;
    KeepParsed(root, CheckTree(root, true), destination);
  }

  // Takes a parsed tree of `tags` tags into the pool, or frees it when the
  // pool would grow past its bound.
  void KeepParsed(ZovaTag* root, std::size_t tags, ModelTag*& destination) {
    if (model.AliveTags() + tags > Model::kMostTags) {
      bkDeleteZovaTag(root);
      return;
    }
    destination = model.Mirror(root);
  }

  // A tree of the pool written out as XML and parsed back in two buffers;
  // sometimes the parser is deleted halfway, which frees the open tags.
  void ParseWritten() {
    ModelTag* source = PickSlot();
    ModelTag*& destination = PickSlot();
    const std::uint8_t how = in.Byte();
    if (source == nullptr) return;
    std::string xml;
    const bool valid = WriteXml(source, xml);
    const std::size_t split = how * xml.size() / 256;
    ZovaParser* parser = bkCreateZovaParser();
    FUZZ_CHECK(parser != nullptr);
    const int first = bkParserZovaBuffer(parser, xml.data(), static_cast<int>(split), 0);
    if (how % 5 == 0) {
      FUZZ_CHECK(bkGetParserZova(parser, 0) == nullptr);
      bkDeleteZovaParser(parser);
      return;
    }
    const int second =
        bkParserZovaBuffer(parser, xml.data() + split, static_cast<int>(xml.size() - split), 1);
    FUZZ_CHECK((first == 1 && second == 1) == valid);
    ZovaTag* root = bkGetParserZova(parser, 1);
    FUZZ_CHECK((root != nullptr) == valid);
    bkDeleteZovaParser(parser);
    if (root == nullptr) return;
    CheckTree(root, true);
    CheckParsedCopy(source, root);
    KeepParsed(root, Model::SubtreeSize(source), destination);
  }

  // A tree of the pool written out and parsed by a parser that stays alive,
  // its root borrowed into the pool.
  void ParseBorrowed() {
    ModelTag* source = PickSlot();
    ModelTag*& destination = PickSlot();
    const bool final = in.Byte() % 2 != 0;
    if (source == nullptr || model.AliveTags() + Model::SubtreeSize(source) > Model::kMostTags) return;
    std::string xml;
    if (!WriteXml(source, xml)) return;
    EndLiveParser();
    live = bkCreateZovaParser();
    FUZZ_CHECK(live != nullptr);
    FUZZ_CHECK(bkParserZovaBuffer(live, xml.data(), static_cast<int>(xml.size()), final ? 1 : 0) == 1);
    // A start tag longer than 2 KiB may wait for the final buffer.
    if (bkGetParserZova(live, 0) == nullptr) FUZZ_CHECK(bkParserZovaBuffer(live, "", 0, 1) == 1);
    ZovaTag* root = bkGetParserZova(live, 0);
    FUZZ_CHECK(root != nullptr && bkGetZovaTagParentTag(root) == nullptr);
    CheckTree(root, true);
    CheckParsedCopy(source, root);
    borrowed = model.Mirror(root);
    parserHolds = true;
    destination = borrowed;
  }

  // The live parser asks for its root, detaches it, fails a buffer, or is
  // deleted.
  void LiveParserStep() {
    const std::uint8_t step = in.Byte();
    if (live == nullptr) return;
    ZovaTag* const held = parserHolds ? borrowed->real : nullptr;
    switch (step % 4) {
      case 0:
        FUZZ_CHECK(bkGetParserZova(live, 0) == held);
        break;
      case 1:
        FUZZ_CHECK(bkGetParserZova(live, 1) == held);
        parserHolds = false;
        break;
      case 2:
        // The failure frees the root only if the parser still holds it.
        FUZZ_CHECK(bkParserZovaBuffer(live, "<x/>", 4, 1) == 0);
        FUZZ_CHECK(bkGetParserZova(live, 0) == nullptr);
        if (parserHolds) model.Free(borrowed);
        parserHolds = false;
        break;
      default:
        EndLiveParser();  // a root it still holds is the pool's alone now
        break;
    }
  }

  void EndLiveParser() {
    bkDeleteZovaParser(live);
    live = nullptr;
    borrowed = nullptr;
    parserHolds = false;
  }

  void PickParent() {
    ModelTag* tag = PickSlot();
    ModelTag*& destination = PickSlot();
    ZovaTag* parent = bkGetZovaTagParentTag(Real(tag));
    if (tag == nullptr) {
      FUZZ_CHECK(parent == nullptr);
      return;
    }
    FUZZ_CHECK(parent == Real(tag->parent));
    if (tag->parent != nullptr) destination = tag->parent;
  }

  void PickChild() {
    ModelTag* tag = PickSlot();
    const int index = PickIndex(in);
    ModelTag*& destination = PickSlot();
    ZovaTag* child = bkGetZovaTagSubTag(Real(tag), index, 0);
    if (tag == nullptr || !InRange(index, tag->children.size())) {
      FUZZ_CHECK(child == nullptr);
      return;
    }
    destination = tag->children[static_cast<std::size_t>(index)];
    FUZZ_CHECK(child == destination->real);
  }

  Input& in;
  Model model;
  ZovaParser* live = nullptr;    // a parser whose root was borrowed into the pool
  ModelTag* borrowed = nullptr;  // that root
  bool parserHolds = false;      // the parser still refers to it
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Program program(in);
  while (!in.Empty()) program.Step();
  return 0;
}
