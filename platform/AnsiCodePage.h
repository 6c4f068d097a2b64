#pragma once
// What the system knows about 8-bit code pages: the characters of each byte of a single-byte
// code page, and which code page is the "ANSI" one.
#include <array>
#include <string>

namespace velmo {

struct SingleByteTable {
  std::array<char32_t, 256> characters{};  // the character of each byte where defined
  std::array<bool, 256> defined{};         // false: the code page leaves the byte undefined
};

// The table of the named code page ("CP1251", "KOI8-R", ...). Throws std::runtime_error when
// the system does not know the name or the code page is not a single-byte one.
SingleByteTable LoadSingleByteTable(const std::string& name);

// The name of the code page this machine is set to use for 8-bit text, or empty when it is not
// set. Linux has no such system setting, so there it is ours: VELMO_ANSI_CODEPAGE. Windows: the
// system's ANSI code page ("CP1251" on a Russian-language system).
std::string ConfiguredAnsiCodePage();

}  // namespace velmo
