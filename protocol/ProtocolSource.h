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
  std::string documentBytes;  // its bytes as read, while `document` is there
  // Why it is not (a phrase for the page); empty when it is.
  std::string documentProblem;
  // The SHA-256 of the file as it is now, when it is there but changed.
  std::string documentSha256Now;
};

// Reads the record file and looks for the document it names. A record file that cannot be read
// or is not a record throws std::runtime_error saying why; a missing or changed document does
// not: the page says so.
ProtocolSource LoadProtocolSource(const std::filesystem::path& recordFile, const CodePage& codePage);

// The newest commissioning record of the log folder (a run's, not a search's or anything else
// named by its date there), read; nullopt when there is none.
struct FoundRecord {
  std::filesystem::path file;
  RunRecord record;
};
std::optional<FoundRecord> NewestRecordIn(const std::filesystem::path& folder);

}  // namespace velmo
