/*
 * Hexadecimal and decimal helpers: reading hexadecimal numbers and byte lists, and writing bytes
 * and numbers as fixed-width text. HexDigitValue is the digit reader that both parsers share.
 */
#include "common/TextUtils.h"

#include <algorithm>
#include <cstdio>

namespace velmo {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::uint32_t> HexNumber(std::string_view text) {
  // At most eight digits, so the four-bit shifts never lose a bit: "FFFFFFFF" gives 0xFFFFFFFF,
  // and "000000001" is refused for its length alone.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    out.push_back(Digits[byte >> 4]);
    out.push_back(Digits[byte & 15]);
  }
  return out;
}

std::string Hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string SpacedHexText(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) {
    if (!out.empty()) out += ' ';
    out += HexText(std::span<const std::uint8_t>(&byte, 1));
  }
  return out;
}

std::string TwoDigits(unsigned value) {
  char text[8];
  // The mask keeps the number below 256, so at most three digits and the terminator fill the
  // buffer: 7 gives "07", 300 gives "44".
  std::snprintf(text, sizeof text, "%02u", value & 0xFFu);
  return text;
}

std::int32_t HexToBytes(std::string_view text, std::uint8_t* buffer, std::int32_t lastIndex) {
  if (text.empty()) return 0;
  std::int32_t n = 0;
  std::size_t i = 0;
  // The capacity is checked before a byte is stored, so a buffer of no bytes (lastIndex < 0)
  // is never written.
  while (n <= lastIndex) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) < '0') ++i;
    if (i == text.size()) break;
    // A pair is two adjacent digits, or a lone digit at the text's very end: "C0 01" and "C0 1"
    // both give C0 01, while "C 0" gives -1 because the blank is read as the second digit.
    const std::size_t len = std::min<std::size_t>(2, text.size() - i);
    int value = 0;
    for (std::size_t k = 0; k < len; ++k) {
      const int digit = HexDigitValue(text[i + k]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    buffer[n++] = static_cast<std::uint8_t>(value);
    i += len;
  }
  // Only the bytes after those stored are cleared; an empty text has already returned, so its
  // buffer is left as it was.
  for (std::int32_t k = n; k <= lastIndex; ++k) buffer[k] = 0;
  return n;
}

}  // namespace velmo
