#pragma once
// The system's 8-bit "ANSI" code page: the encoding of the log file, of 8-bit configuration
// documents and of every text that reaches the meter: the one the system is set to (see
// platform/AnsiCodePage.h), CP1251 when it is not set or not usable.
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmo {

class CodePage {
 public:
  // Throws std::runtime_error when the system does not know the name or it is not a
  // single-byte code page.
  explicit CodePage(const std::string& name);

  // The code page the system is set to, or CP1251; built once.
  static const CodePage& Ansi();

  const std::string& Name() const { return name_; }

  // Text to 8-bit: one byte per character; a character the code page cannot show becomes '?'.
  std::string ToBytes(std::string_view utf8) const;
  // The characters of the text this code page has no byte for (ToBytes makes each a '?'), each
  // once, in the order they come; empty when it shows them all.
  std::string Unshown(std::string_view utf8) const;
  // 8-bit to text. Total: a byte the code page leaves undefined becomes the character of the
  // same number (U+0080..U+00FF), and ToBytes maps it back, so any byte string round-trips.
  std::string FromBytes(std::string_view bytes) const;
  // The re-decoding of UTF-8 mode: text -> bytes of this code page -> decoded as UTF-8
  // (malformed sequences become U+FFFD).
  std::string Redecode(std::string_view utf8) const;

 private:
  std::string name_;
  std::array<char32_t, 256> toUnicode_{};
  std::unordered_map<char32_t, unsigned char> fromUnicode_;
};

}  // namespace velmo
