#pragma once
// What the protocol page is made from: the commissioning record and, when it is still there
// unchanged (its SHA-256 is the record's), the document the run read.
#include <filesystem>
#include <optional>
#include <string>

#include "document/DocumentLoader.h"
#include "run/RunRecord.h"

namespace velmo {

class CodePage;

struct ProtocolSource {
  RunRecord record;
  // The document the record names, when it is still there and its SHA-256 is the record's.
  std::optional<LoadedDocument> document;
  // Why it is not (a phrase for the page); empty when it is.
  std::string documentProblem;
};

// Reads the record file and looks for the document it names. A record file that cannot be read
// or is not a record throws std::runtime_error saying why; a missing or changed document does
// not: the page says so.
ProtocolSource LoadProtocolSource(const std::filesystem::path& recordFile, const CodePage& codePage);

}  // namespace velmo
