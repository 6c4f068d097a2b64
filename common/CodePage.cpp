#include "common/CodePage.h"

#include <cstdio>
#include <stdexcept>

#include "common/Unicode.h"
#include "platform/AnsiCodePage.h"

namespace velmo {

CodePage::CodePage(const std::string& name) : name_(name) {
  const SingleByteTable table = LoadSingleByteTable(name);
  for (int b = 0; b < 256; ++b) {
    // An undefined byte keeps its own number as a character, so that bytes which are really
    // UTF-8 (0x98 is the second byte of "И") survive the trip through text and back.
    toUnicode_[b] = table.defined[b] ? table.characters[b] : static_cast<char32_t>(b);
  }
  // Defined bytes claim their characters first; a stand-in never displaces a real mapping.
  for (int b = 0; b < 256; ++b)
    if (table.defined[b]) fromUnicode_.emplace(toUnicode_[b], static_cast<unsigned char>(b));
  for (int b = 0; b < 256; ++b)
    if (!table.defined[b]) fromUnicode_.emplace(toUnicode_[b], static_cast<unsigned char>(b));
}

const CodePage& CodePage::Ansi() {
  static const CodePage ansi = [] {
    const std::string configured = ConfiguredAnsiCodePage();
    if (!configured.empty()) {
      try {
        return CodePage(configured);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "ANSI code page %s: %s; using CP1251\n", configured.c_str(), e.what());
      }
    }
    return CodePage("CP1251");
  }();
  return ansi;
}

std::string CodePage::ToBytes(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t cp : DecodeUtf8(utf8)) {
    const auto it = fromUnicode_.find(cp);
    out.push_back(it != fromUnicode_.end() ? static_cast<char>(it->second) : '?');
  }
  return out;
}

std::string CodePage::Unshown(std::string_view utf8) const {
  std::u32string unshown;
  for (char32_t cp : DecodeUtf8(utf8))
    if (fromUnicode_.count(cp) == 0 && unshown.find(cp) == std::u32string::npos) unshown.push_back(cp);
  return EncodeUtf8(unshown);
}

std::string CodePage::FromBytes(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) AppendUtf8(out, toUnicode_[static_cast<unsigned char>(b)]);
  return out;
}

std::string CodePage::Redecode(std::string_view utf8) const { return EncodeUtf8(DecodeUtf8(ToBytes(utf8))); }

}  // namespace velmo
