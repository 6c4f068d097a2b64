#include "app/cli/ProtocolCommand.h"

#include <stdexcept>
#include <system_error>

#include "app/RunRecord.h"
#include "common/CodePage.h"
#include "common/Unicode.h"
#include "platform/PathText.h"
#include "platform/WholeFile.h"
#include "protocol/ProtocolPage.h"

namespace velmo {

void WriteProtocolPage(const std::string& record, const std::string& out, std::ostream& shown) {
  const std::filesystem::path recordFile = PathFromText(record);
  std::filesystem::path page = out.empty() ? recordFile : PathFromText(out);
  if (out.empty()) page.replace_extension(".html");
  std::error_code ec;
  // The record is the only proof of what was written; the page never takes its place.
  if (std::filesystem::equivalent(recordFile, page, ec))
    throw std::runtime_error("Cannot write the protocol to " + EscapeControls(PathText(page)) +
                             ": it is the record");
  const ProtocolSource source = LoadProtocolSource(recordFile, CodePage::Ansi());
  // The same conditions as for a record file: a folder that is there and takes files, no pipe.
  std::string problem = RecordFileProblem(page);
  if (problem.empty() &&
      WriteWholeFile(page, ProtocolHtml(source, CodePage::Ansi()), true) != WholeFileOutcome::Written)
    problem = "it cannot be written";
  if (!problem.empty())
    throw std::runtime_error("Cannot write the protocol to " + EscapeControls(PathText(page)) + ": " +
                             problem);
  shown << EscapeControls(PathText(page)) << std::endl;
}

}  // namespace velmo
