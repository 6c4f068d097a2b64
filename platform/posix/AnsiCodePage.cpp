#include "platform/AnsiCodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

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

SingleByteTable LoadSingleByteTable(const std::string& name) {
  // iconv reads an empty name as the locale's charset, which is not a named setting.
  if (name.empty()) throw std::runtime_error("empty code page name");
  IconvHandle cd(iconv_open("UTF-32LE", name.c_str()));
  if (cd.get() == reinterpret_cast<iconv_t>(-1)) {
    // glibc loads its code pages at run time from modules of its own (gconv), which a program's
    // list of libraries does not show: a system without them (a bare image, a trimmed container)
    // knows no code page at all, not even UTF-32, and that is what the operator needs to hear.
    const IconvHandle utf32(iconv_open("UTF-32LE", "UTF-8"));
    if (utf32.get() == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("unknown code page \"" + name +
                               "\": the C library's code-page modules are missing (glibc's gconv "
                               "folder, e.g. /usr/lib/x86_64-linux-gnu/gconv, with UTF-32.so and " +
                               name + ".so)");
    throw std::runtime_error("unknown code page \"" + name + "\"");
  }

  SingleByteTable table;
  for (int b = 0; b < 256; ++b) {
    char32_t cp = 0;
    switch (ConvertByte(cd.get(), static_cast<unsigned char>(b), cp)) {
      case ByteMeaning::Character:
        table.characters[b] = cp;
        table.defined[b] = true;
        break;
      case ByteMeaning::Undefined:
        break;
      case ByteMeaning::MultiByte:
        throw std::runtime_error("code page \"" + name + "\" is not a single-byte code page");
    }
  }
  return table;
}

std::string ConfiguredAnsiCodePage() {
  const char* configured = std::getenv("VELMO_ANSI_CODEPAGE");
  return configured != nullptr ? std::string(configured) : std::string();
}

}  // namespace velmo
