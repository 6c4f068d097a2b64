// Any file an operator may pick: its bytes go through decoding, the lenient reader, the checks
// of the run, every typed read the run makes, and the checker. Nothing may crash, leak, overflow
// or hang; and a document saved by our writer reads back as the same tree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/CodePage.h"
#include "common/Unicode.h"
#include "document/DocumentCheck.h"
#include "document/DocumentLoader.h"
#include "document/DocumentReads.h"
#include "document/FormatDescription.h"
#include "document/LenientJson.h"
#include "document/SchemaExport.h"

namespace {

volatile std::size_t sink;

void ReadAll(const velmo::Json& from, std::string_view path) {
  using namespace velmo::doc;
  sink = sink + Text(from, path).size() + static_cast<std::size_t>(Integer(from, path)) +
         static_cast<std::size_t>(Real(from, path) != 0.0) + Boolean(from, path) + Has(from, path);
}

// Every member a channel description of any kind may carry, as each of the four reads.
void ReadChannel(const velmo::Json& element, const velmo::format::Member& array) {
  for (const auto& kind : array.kinds) {
    for (const auto& member : kind.members) ReadAll(element, member.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmo;
  const CodePage& codePage = CodePage::Ansi();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  LoadedDocument loaded = LoadDocumentBytes(bytes, codePage);
  std::optional<Json> root = ParseLenientJson(DecodeDocumentText(bytes, codePage));
  if (loaded.ok && (!root || *root != loaded.root)) std::abort();
  if (!root) {
    if (CheckDocumentBytes(bytes, codePage).size() != 1) std::abort();
    return 0;
  }

  for (const auto& member : format::RootMembers()) {
    ReadAll(*root, member.name);
    for (const auto& inner : member.members)
      ReadAll(*root, std::string(member.name) + "." + std::string(inner.name));
    if (member.type == format::Type::Array) {
      for (const Json* element : doc::Elements(*root, member.name)) ReadChannel(*element, member);
    }
  }
  ReadAll(*root, "volumes.0.param_type");  // a path through an array gives no value
  sink = sink + CheckDocument(*root, loaded.utf8Mode, codePage).size();

  // Our writer's text is read back by our reader as the very same tree.
  std::optional<Json> again = ParseLenientJson(Utf16LeToUtf8(SchemaFileBytes(*root)));
  if (!again || *again != *root) std::abort();
  return 0;
}
