#include "app/cli/ProtocolCommand.h"

#include "common/CodePage.h"
#include "common/Unicode.h"
#include "platform/PathText.h"
#include "protocol/ProtocolPage.h"

namespace velmo {

void WriteProtocolPage(const std::string& record, const std::string& out, std::ostream& shown) {
  const std::filesystem::path page = WriteProtocolFile(
      PathFromText(record), out.empty() ? std::filesystem::path() : PathFromText(out), CodePage::Ansi());
  shown << EscapeControls(PathText(page)) << std::endl;
}

}  // namespace velmo
