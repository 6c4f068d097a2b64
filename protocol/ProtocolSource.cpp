/*
 * Builds what the protocol page is made from. It reads and parses the record file, letting any
 * failure there propagate. It then reads the document the record names, and keeps it only when its
 * SHA-256 matches the record's and it parses. Each way the document falls short ends as a phrase
 * in documentProblem, not as an exception. NewestRecordIn walks the files DatedFiles lists from
 * the end backwards and returns the first that reads as a record.
 */
#include "protocol/ProtocolSource.h"

#include <exception>

#include "common/Sha256.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"

namespace velmo {

ProtocolSource LoadProtocolSource(const std::filesystem::path& recordFile, const CodePage& codePage) {
  ProtocolSource source;
  source.record = RecordFromJson(ReadDocumentFile(recordFile));
  const RunRecord& record = source.record;
  if (record.document.empty()) {
    source.documentProblem = "запись не называет документ";
    return source;
  }
  std::string bytes;
  try {
    bytes = ReadDocumentFile(PathFromText(record.document));
  } catch (const std::exception& e) {
    source.documentProblem = e.what();
    return source;
  }
  if (record.documentSha256.empty()) {
    source.documentProblem = "в записи нет контрольной суммы документа, сверить его нельзя";
  } else if (const std::string now = Sha256Hex(bytes); now != record.documentSha256) {
    source.documentProblem = "файл изменён после наладки";
    source.documentSha256Now = now;
  } else {
    LoadedDocument loaded = LoadDocumentBytes(bytes, codePage);
    if (loaded.ok) {
      source.document = std::move(loaded);
      source.documentBytes = std::move(bytes);
    } else {
      source.documentProblem = "документ не читается: " + loaded.failure;
    }
  }
  return source;
}

std::optional<FoundRecord> NewestRecordIn(const std::filesystem::path& folder) {
  const std::vector<std::filesystem::path> files = DatedFiles(folder, ".json");
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    try {
      return FoundRecord{*file, RecordFromJson(ReadDocumentFile(*file))};
    } catch (const std::exception&) {
      // A search's record, a record cut short: the one before it, then.
    }
  }
  return std::nullopt;
}

}  // namespace velmo
