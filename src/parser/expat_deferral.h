// expat's reparse deferral, and the one call that turns it off.
//
// expat 2.6.0 (and distributions' updates of 2.5.0) defer reparsing an
// incomplete token; XML_SetReparseDeferralEnabled came with that feature,
// so an expat without the call defers nothing. Which expat the library runs
// with is known only at run time: a build against an old header can later
// load a new libexpat.so.1 (a system update does that), and a build against
// a new header can load an old one. So on ELF systems the call is declared
// here, whatever the header says, as a weak reference: null when the loaded
// expat lacks it. The Windows DLLs link their pinned expat statically and
// call it directly.
//
// The test for null holds in position-independent code, which every build
// of the library is (the shared library, and the static one, which CMake
// builds with POSITION_INDEPENDENT_CODE): it reads the address from the
// GOT, which the loader fills. Compiled without -fPIC/-fPIE into a program
// that is not PIE, the address would be a link-time constant, a PLT entry
// that is not null when the expat linked against had the call.
#pragma once

#include <expat.h>

#ifndef _WIN32
extern "C" XMLPARSEAPI(XML_Bool) XML_SetReparseDeferralEnabled(XML_Parser parser, XML_Bool enabled)
    __attribute__((weak));
#endif

// Whether the expat in use defers reparsing (and can be told not to).
inline bool ExpatHasReparseDeferral() {
#ifdef _WIN32
  return true;
#else
  return XML_SetReparseDeferralEnabled != nullptr;
#endif
}
