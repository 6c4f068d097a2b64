#pragma once
// Bytes as the tests write them, and back, in a compact notation that follows a record field by field:
// "05 0000803F 'Flow1' Z5" is the byte 05, the f32 1.0, the ASCII text Flow1 and five zero
// bytes. A hex token holds whole bytes (one or more, either case), 'text' holds ASCII without
// blanks, Zn is n zero bytes; tokens are separated by blanks. Frames are written the same way,
// with WithCrc appending the CRC as it goes on the wire.
#include <cstdint>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "modbus/Crc16.h"

namespace velmo::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes FromHex(std::string_view notation) {
  Bytes out;
  std::istringstream tokens{std::string(notation)};
  std::string token;
  while (tokens >> token) {
    if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'') {
      out.insert(out.end(), token.begin() + 1, token.end() - 1);
    } else if (token[0] == 'Z') {
      out.insert(out.end(), std::stoul(token.substr(1)), 0);
    } else {
      if (token.size() % 2 != 0) throw std::invalid_argument("odd hex token " + token);
      for (std::size_t i = 0; i < token.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(token.substr(i, 2), nullptr, 16)));
    }
  }
  return out;
}

// Upper-case, two digits a byte, `separator` between bytes: "01 03 07 08".
inline std::string ToHex(std::span<const std::uint8_t> bytes, std::string_view separator = " ") {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += separator;
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A notation's bytes as ToHex writes them, to compare with ToHex of an image.
inline std::string ToHex(std::string_view notation) { return ToHex(FromHex(notation)); }

inline Bytes WithCrc(Bytes frame) {
  const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

}  // namespace velmo::testing
