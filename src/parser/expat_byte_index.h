// How many bytes expat holds unparsed, from whichever index call the expat
// in use has.
//
// expat 2.9.0 added XML_GetCurrentByteIndex64 and deprecated
// XML_GetCurrentByteIndex, whose XML_Index is 32 bits wide on 32-bit
// systems. As with the reparse-deferral call (expat_deferral.h), the header
// a library was built against need not be the expat it runs with. So on ELF
// systems the 64-bit call is a weak reference, null where the loaded expat
// lacks it, and the older call, which every expat has, serves then. That
// one is declared here under a name of its own bound to expat's symbol, so
// that a header which deprecates it does not stop the build: its only fault,
// the wrap after 4 GiB, cannot reach the difference taken below, which is
// never more than one buffer. The Windows DLLs link the pinned expat 2.9.0
// statically and call the 64-bit one directly.
#pragma once

#include <expat.h>

#include <cstdint>
#include <type_traits>

#define BKZOVA_EXPAT_HEADER_HAS_INDEX64 \
  (XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 9))

#ifdef __ELF__
extern "C" {
XMLPARSEAPI(int64_t) XML_GetCurrentByteIndex64(XML_Parser parser) __attribute__((weak));
XMLPARSEAPI(XML_Index) bkzova_XML_GetCurrentByteIndex(XML_Parser parser) __asm__("XML_GetCurrentByteIndex");
}
#endif

namespace expat_index {

inline std::int64_t HeldFrom64(std::int64_t index, std::uint64_t fed) {
  return index < 0 ? -1 : static_cast<std::int64_t>(fed - static_cast<std::uint64_t>(index));
}

// Taken in XML_Index's own width, the difference is right even after the
// index wrapped.
inline std::int64_t HeldFromIndex(XML_Index index, std::uint64_t fed) {
  if (index == -1) return -1;
  using IndexBits = std::make_unsigned_t<XML_Index>;
  return static_cast<std::int64_t>(
      static_cast<IndexBits>(static_cast<IndexBits>(fed) - static_cast<IndexBits>(index)));
}

}  // namespace expat_index

// The bytes that expat holds of the `fed` bytes handed to it so far: between
// calls its current byte index is where its last parse stopped. -1 when
// expat does not know its index (after it moved its buffer without parsing).
inline std::int64_t ExpatHeldBytes(XML_Parser parser, std::uint64_t fed) {
#if defined(__ELF__)
  if (XML_GetCurrentByteIndex64 != nullptr) {
    return expat_index::HeldFrom64(XML_GetCurrentByteIndex64(parser), fed);
  }
  return expat_index::HeldFromIndex(bkzova_XML_GetCurrentByteIndex(parser), fed);
#elif BKZOVA_EXPAT_HEADER_HAS_INDEX64
  return expat_index::HeldFrom64(XML_GetCurrentByteIndex64(parser), fed);
#else
  return expat_index::HeldFromIndex(XML_GetCurrentByteIndex(parser), fed);
#endif
}
