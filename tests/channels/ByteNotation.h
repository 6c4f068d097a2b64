#pragma once
// Byte images written the way the layout tables read: "05 0000803F 'Flow1' Z5" is the byte 05,
// the f32 1.0, the ASCII text Flow1 and five zero bytes. Hex tokens hold whole bytes; 'text'
// holds ASCII without blanks; Zn is n zero bytes.
#include <cstdint>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::test {

inline std::vector<std::uint8_t> Bytes(std::string_view notation) {
  std::vector<std::uint8_t> out;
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

inline std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline std::string Hex(std::string_view notation) { return Hex(Bytes(notation)); }

}  // namespace velmo::test
