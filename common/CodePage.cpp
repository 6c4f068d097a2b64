#include "common/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "common/Unicode.h"

namespace velmo {

namespace {

// Closes the conversion descriptor however the table building ends.
class IconvHandle {
 public:
  explicit IconvHandle(iconv_t cd) : cd_(cd) {}
  ~IconvHandle() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

enum class ByteMeaning { Character, Undefined, MultiByte };

// Converts one byte on its own. A byte that iconv wants more input for, or that yields no
// character or more than one, cannot belong to a single-byte code page.
ByteMeaning ConvertByte(iconv_t cd, unsigned char byte, char32_t& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  char in[1] = {static_cast<char>(byte)};
  unsigned char result[16] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(result);
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof result;
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  if (rc == static_cast<std::size_t>(-1)) {
    if (errno == EILSEQ) return ByteMeaning::Undefined;
    return ByteMeaning::MultiByte;  // EINVAL: an incomplete sequence
  }
  // Flush a stateful encoder: anything it adds means the byte was not a character by itself.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  if (inLeft != 0 || sizeof result - outLeft != 4) return ByteMeaning::MultiByte;
  out = static_cast<char32_t>(result[0]) | (static_cast<char32_t>(result[1]) << 8) |
        (static_cast<char32_t>(result[2]) << 16) | (static_cast<char32_t>(result[3]) << 24);
  return ByteMeaning::Character;
}

}  // namespace

CodePage::CodePage(const std::string& name) : name_(name) {
  // iconv reads an empty name as the locale's charset, which is not a named setting.
  if (name.empty()) throw std::runtime_error("empty code page name");
  IconvHandle cd(iconv_open("UTF-32LE", name.c_str()));
  if (cd.get() == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("unknown code page \"" + name + "\"");

  std::array<bool, 256> defined{};
  for (int b = 0; b < 256; ++b) {
    char32_t cp = 0;
    switch (ConvertByte(cd.get(), static_cast<unsigned char>(b), cp)) {
      case ByteMeaning::Character:
        toUnicode_[b] = cp;
        defined[b] = true;
        break;
      case ByteMeaning::Undefined:
        // The byte keeps its own number as a character, so that bytes which are really UTF-8
        // (0x98 is the second byte of "И") survive the trip through text and back.
        toUnicode_[b] = static_cast<char32_t>(b);
        break;
      case ByteMeaning::MultiByte:
        throw std::runtime_error("code page \"" + name + "\" is not a single-byte code page");
    }
  }
  // Defined bytes claim their characters first; a stand-in never displaces a real mapping.
  for (int b = 0; b < 256; ++b)
    if (defined[b]) fromUnicode_.emplace(toUnicode_[b], static_cast<unsigned char>(b));
  for (int b = 0; b < 256; ++b)
    if (!defined[b]) fromUnicode_.emplace(toUnicode_[b], static_cast<unsigned char>(b));
}

const CodePage& CodePage::Ansi() {
  static const CodePage ansi = [] {
    const char* configured = std::getenv("VELMO_ANSI_CODEPAGE");
    if (configured != nullptr && *configured != '\0') {
      try {
        return CodePage(configured);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "VELMO_ANSI_CODEPAGE: %s; using CP1251\n", e.what());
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

std::string CodePage::FromBytes(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) AppendUtf8(out, toUnicode_[static_cast<unsigned char>(b)]);
  return out;
}

std::string CodePage::Redecode(std::string_view utf8) const { return EncodeUtf8(DecodeUtf8(ToBytes(utf8))); }

}  // namespace velmo
