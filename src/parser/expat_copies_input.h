// Whether the expat in use copies what XML_Parse is handed.
//
// Built with context bytes (XML_CONTEXT_BYTES above 0: the default, and
// Debian's build), expat copies every buffer into one of its own, so that it
// can keep that much input before the current position for
// XML_GetInputContext. Built without them, XML_Parse parses a buffer in
// place when expat holds nothing from earlier buffers, and copies only the
// incomplete token that a non-final buffer leaves. Its feature list, which
// every expat has, reports XML_FEATURE_CONTEXT_BYTES exactly when it was
// built with them (an expat before 2.6 that was built with the macro set to
// 0 reports it with the value 0, and still copies). As with the calls of
// expat_deferral.h, the expat that runs need not be the one the library was
// built against, so the list is read at run time.
#pragma once

#include <expat.h>

inline bool ExpatCopiesInput() {
  // Read once: the loaded expat does not change while the process runs, and
  // the initialisation of a local static is safe on any number of threads.
  static const bool copies = [] {
    for (const XML_Feature* feature = XML_GetFeatureList(); feature->feature != XML_FEATURE_END; ++feature) {
      if (feature->feature == XML_FEATURE_CONTEXT_BYTES) return true;
    }
    return false;
  }();
  return copies;
}
