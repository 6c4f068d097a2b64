/*
 * Writes the protocol page through WriteProtocolFile, which must not overwrite the log's own
 * files, then prints the page's escaped path.
 */
#include "app/cli/ProtocolCommand.h"

#include "common/CodePage.h"
#include "common/OperationLog.h"
#include "common/Unicode.h"
#include "platform/PathText.h"
#include "run/OutputFile.h"

namespace velmo {

void WriteProtocolPage(const std::filesystem::path& programFile, const std::string& record,
                       const std::string& out, bool force, const ProtocolParty& party, std::ostream& shown) {
  OperationLog log;
  log.SetProgramFile(programFile);
  // An empty `out` passes an empty path, so the page goes beside the record and may replace an
  // earlier one.
  const std::filesystem::path page =
      WriteProtocolFile(PathFromText(record), out.empty() ? std::filesystem::path() : PathFromText(out),
                        CodePage::Ansi(), OwnFilesOf(log), out.empty() || force, party);
  shown << EscapeControls(PathText(page)) << std::endl;
}

}  // namespace velmo
