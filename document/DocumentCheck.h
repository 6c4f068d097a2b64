#pragma once
// The document checker behind `velmoconf check DOCUMENT`: holds a configuration document against
// the format description, reporting what the schema document would report (types, limits,
// lengths in UTF-16 units, patterns, enumerations, required and unknown members, channel kinds)
// and what the run itself rejects (an empty `code`, a wrong encoding marker, archive texts and
// digit strings it cannot convert). Where the run still takes something that the schema refuses,
// the problem text says so and how the run reads it.
//
// The encoding marker `rustest` is checked by the run's rule: the word in the document's own
// encoding, or its UTF-8 reading.
#include <string>
#include <string_view>
#include <vector>

#include "document/Json.h"

namespace velmo {

class CodePage;

struct Violation {
  std::string place;    // path of the member, e.g. "volumes[2].device_du"; empty for the document
  std::string problem;  // what is wrong and what is allowed
  // Something the run takes, but that the meter will not get as written (a number beyond single
  // precision reaches it as an infinity; an integer wider than its field reaches it cut to the
  // field's low bits).
  bool warning = false;
  // The run itself refuses the document for this (it stops with a failure notice or a general
  // error before the meter is fully configured).
  bool refused = false;
  // A text the meter gets in the ANSI code page with characters it has no byte for (a warning):
  // the text as the run converts it. Empty for every other violation.
  std::string replacedText;
};

// `utf8Mode`: the document's texts are the 8-bit reading of UTF-8 (as the loader decides); they
// are re-decoded before they are checked. The code page serves that and the marker test.
std::vector<Violation> CheckDocument(const Json& root, bool utf8Mode, const CodePage& codePage);

// As above, for a tree whose texts are read as they are, with the system's ANSI code page.
std::vector<Violation> CheckDocument(const Json& root);

// From the bytes of a file, decoded and read as a run reads them: a text that is not JSON is one
// violation; otherwise UTF-8 mode follows the marker and the tree is checked.
std::vector<Violation> CheckDocumentBytes(std::string_view bytes, const CodePage& codePage);

}  // namespace velmo
