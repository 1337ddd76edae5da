/*
 * Holds the differences that the conformance run tolerates, as two lists of case ids with reasons.
 * The runner indexes both lists by id, looks up a case when its result differs, and sets `seen` on
 * the entry it finds. An entry of the first list that is still unseen at the end fails the run,
 * while the second list has no such check. Both lists live for the whole program, because the
 * runner keeps pointers to their entries.
 */
#include "known_differences.h"

namespace {

// Neither parse reads anything outside the document: the library installs no
// external entity handler and leaves parameter-entity parsing off, and the
// plain expat parse does the same. The canonical forms were made by a parser
// that reads everything, and XML 1.1 rules.
const char kExternalSubset[] =
    "declarations in the external DTD subset (attribute defaults, attribute types that normalize values, "
    "entities) are not read, so the canonical form shows what the tree lacks";
// After a parameter entity it has not read, expat stops processing declarations unless the
// document is standalone, since the unread text might have changed their meaning. A default
// attribute declared after the reference is therefore missing from the tree, though the same
// declaration before it would count.
const char kExternalParameterEntity[] =
    "an external parameter entity is not read, and expat ignores the declarations that follow it, so "
    "entities or attribute defaults are missing";
// Expat does not reject the unknown entity, because the unexpanded parameter entity might have
// declared it. The document is thus accepted, and the difference shows only in the comparison with
// the canonical form.
const char kInternalParameterEntity[] =
    "a parameter-entity reference is not expanded with parameter-entity parsing off, so the entity it "
    "declares is unknown and its reference is skipped";
const char kExternalGeneralEntity[] =
    "the content comes from an external parsed entity, which is not loaded: expat skips the reference";
// The runner counts listed cases by the text of the reason, so entries that share a constant are
// reported on one line. The eleven entries using this one give "listed, 11 cases" when all of them
// differ.
const char kXml11LineEnds[] =
    "XML 1.1 line ends (NEL U+0085, LINE SEPARATOR U+2028): expat follows XML 1.0 and keeps them as "
    "characters, while the canonical form has normalized them";

}  // namespace

// Only an accepted case of type valid with a canonical form is looked up here, so the id of any
// other case would stay unseen and fail the run. A listed case that starts to match counts as two
// failures, one at the case and one in the final check, until its entry is removed. An id entered
// twice also fails, because the index keeps the last entry and the first is never marked.
const std::vector<KnownDifference>& KnownDifferences() {
  // Built once, on the first call. The runner calls this function again for its final check and
  // must get the same entries, with the marks it set; a list built anew for each call would have
  // every `seen` false.
  static const std::vector<KnownDifference> kList = {
      {"valid-not-sa-003", kExternalSubset},
      {"valid-not-sa-004", kExternalSubset},
      {"valid-not-sa-005", kExternalSubset},
      {"valid-not-sa-006", kExternalSubset},
      {"valid-not-sa-007", kExternalSubset},
      {"valid-not-sa-008", kExternalSubset},
      {"valid-not-sa-009", kExternalSubset},
      {"valid-not-sa-013", kExternalSubset},
      {"valid-not-sa-014", kExternalSubset},
      {"valid-not-sa-015", kExternalSubset},
      {"valid-not-sa-016", kExternalSubset},
      {"valid-not-sa-017", kExternalSubset},
      {"valid-not-sa-018", kExternalSubset},
      {"valid-not-sa-019", kExternalSubset},
      {"valid-not-sa-020", kExternalSubset},
      {"valid-not-sa-021", kExternalSubset},
      {"valid-not-sa-023", kExternalSubset},
      {"valid-not-sa-024", kExternalSubset},
      {"valid-not-sa-025", kExternalSubset},
      {"valid-not-sa-028", kExternalSubset},
      {"valid-not-sa-029", kExternalSubset},
      {"valid-not-sa-031", kExternalSubset},
      {"not-sa02", kExternalSubset},
      {"not-sa03", kExternalSubset},
      {"v-pe00", kExternalSubset},
      {"ibm-valid-P09-ibm09v03.xml", kExternalSubset},
      {"ibm-valid-P09-ibm09v05.xml", kExternalSubset},
      {"ibm-valid-P32-ibm32v01.xml", kExternalSubset},
      {"ibm-valid-P32-ibm32v02.xml", kExternalSubset},
      {"ibm-valid-P32-ibm32v03.xml", kExternalSubset},
      {"ibm-valid-P32-ibm32v04.xml", kExternalSubset},
      {"rmt-e2e-19", kExternalSubset},

      {"valid-not-sa-011", kExternalParameterEntity},
      {"valid-not-sa-012", kExternalParameterEntity},
      {"valid-not-sa-026", kExternalParameterEntity},
      {"rmt-e2e-18", kExternalParameterEntity},

      {"v-pe02", kInternalParameterEntity},

      {"valid-ext-sa-001", kExternalGeneralEntity},
      {"valid-ext-sa-002", kExternalGeneralEntity},
      {"valid-ext-sa-004", kExternalGeneralEntity},
      {"valid-ext-sa-005", kExternalGeneralEntity},
      {"valid-ext-sa-006", kExternalGeneralEntity},
      {"valid-ext-sa-007", kExternalGeneralEntity},
      {"valid-ext-sa-008", kExternalGeneralEntity},
      {"valid-ext-sa-011", kExternalGeneralEntity},
      {"valid-ext-sa-012", kExternalGeneralEntity},
      {"valid-ext-sa-013", kExternalGeneralEntity},
      {"valid-ext-sa-014", kExternalGeneralEntity},
      {"ext01", kExternalGeneralEntity},
      {"ext02", kExternalGeneralEntity},
      {"ibm-valid-P78-ibm78v01.xml", kExternalGeneralEntity},
      {"ibm-1-1-valid-P03-ibm03v01.xml", kExternalGeneralEntity},
      {"ibm-1-1-valid-P03-ibm03v02.xml", kExternalGeneralEntity},
      {"rmt-006", kExternalGeneralEntity},

      {"ibm-1-1-valid-P03-ibm03v05.xml", kXml11LineEnds},
      {"ibm-1-1-valid-P03-ibm03v06.xml", kXml11LineEnds},
      {"ibm-1-1-valid-P03-ibm03v07.xml", kXml11LineEnds},
      {"rmt-023", kXml11LineEnds},
      {"rmt-025", kXml11LineEnds},
      {"rmt-027", kXml11LineEnds},
      {"rmt-029", kXml11LineEnds},
      {"rmt-031", kXml11LineEnds},
      {"rmt-033", kXml11LineEnds},
      {"rmt-047", kXml11LineEnds},
      {"rmt-049", kXml11LineEnds},
  };
  return kList;
}

// Consulted only when a result line differs from the recorded line at the same position, with the
// id taken as the text before the first space. An entry excuses that mismatch alone: the library
// must still agree with the expat it runs beside. Entries may stay unseen, because a build whose
// expat gives the recorded result has no difference to mark. For rmt-008, one side reads "rmt-008
// rejected -" and the other "rmt-008 accepted" with a digest.
const std::vector<KnownDifference>& ExpatVersionDifferences() {
  static const std::vector<KnownDifference> kList = {
      {"rmt-008",
       "version=\"42.88\" in the XML declaration: expat 2.8.5 and later (2.9.0 in the Windows DLLs) "
       "reject any version but 1.[0-9]+, as XML 1.0 fifth edition asks; expat 2.5.0 accepts it"},
  };
  return kList;
}
