/*
 * Reads the input in chunks, hands each to the library's parser and returns the tree with its
 * measurements. The loop in ParseInput ends at a rejection, a read error or the final chunk; then
 * the root is taken and the parser deleted. FeedResult starts as kUnreadable, so the paths where
 * opening or reading fails set only readError.
 */
#include "feed.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Closes only a stream it opened itself, never stdin. Copying is disabled because two copies would
// close the same file.
class Input {
 public:
  explicit Input(const std::string& path)
      : file_(path == "-" ? stdin : std::fopen(path.c_str(), "rb")), owned_(path != "-") {}
  ~Input() {
    if (owned_ && file_ != nullptr) std::fclose(file_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::FILE* file() const { return file_; }
  bool isStdin() const { return !owned_; }

 private:
  std::FILE* file_;
  bool owned_;
};

}  // namespace

FeedResult ParseInput(const std::string& path, std::size_t chunkBytes) {
  FeedResult result;
  // Cleared so that a failed open does not report an older error.
  errno = 0;
  Input input(path);
  if (input.file() == nullptr) {
    result.readError = std::strerror(errno);
    return result;
  }
  // Made before the parser, so that a failure leaks nothing; left
  // uninitialised, so a large chunk costs only the pages that input fills.
  const std::unique_ptr<char[]> chunk(new char[chunkBytes]);
  ZovaParser* const parser = bkCreateZovaParser();
  if (parser == nullptr) {
    result.status = FeedResult::kNoParser;
    return result;
  }

  using Clock = std::chrono::steady_clock;
  Clock::duration parsing{};
  bool accepted = true;
  bool readFailed = false;
  while (accepted) {
    const std::size_t got = std::fread(chunk.get(), 1, chunkBytes, input.file());
    // Tested before a short count is taken as the end; otherwise a truncated input would be
    // finished as if it were complete.
    if (got < chunkBytes && std::ferror(input.file())) {
      result.readError = std::strerror(errno);
      readFailed = true;
      break;
    }
    result.inputBytes += got;
    // Kept before parsing, so that the chunk that gets rejected is there for DiagnoseRejection.
    if (input.isStdin()) result.keptInput.append(chunk.get(), got);
    // A short read means the end of the input: that buffer is the final one.
    const bool last = got < chunkBytes;
    // The clock runs only around the parse call, which leaves reading time out of the speed.
    const Clock::time_point start = Clock::now();
    accepted = bkParserZovaBuffer(parser, chunk.get(), static_cast<int>(got), last ? 1 : 0) == 1;
    parsing += Clock::now() - start;
    if (last) break;
  }
  result.parseSeconds = std::chrono::duration<double>(parsing).count();

  // From here the root belongs to this function, which deletes it on both failure paths and
  // otherwise passes it to the caller.
  ZovaTag* const root = bkGetParserZova(parser, 1);
  bkDeleteZovaParser(parser);
  if (readFailed) {
    bkDeleteZovaTag(root);
    return result;
  }
  if (!accepted || root == nullptr) {
    bkDeleteZovaTag(root);
    result.status = FeedResult::kRejected;
    return result;
  }
  result.status = FeedResult::kBuilt;
  result.root = root;
  return result;
}
