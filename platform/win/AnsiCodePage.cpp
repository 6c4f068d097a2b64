#include "platform/AnsiCodePage.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "platform/win/WideText.h"

namespace velmo {

namespace {

// The code page number of a name: "CP1251", "1251", "WINDOWS-1251" and the common names the
// Linux build takes from iconv ("KOI8-R", "ISO-8859-5", ...); 0 when the name means nothing here.
UINT CodePageNumber(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static constexpr struct {
    const char* name;
    UINT number;
  } named[] = {
      {"KOI8-R", 20866},     {"KOI8-U", 21866},      {"ISO-8859-1", 28591}, {"ISO-8859-2", 28592},
      {"ISO-8859-5", 28595}, {"LATIN1", 28591},      {"UTF-8", CP_UTF8},    {"UTF8", CP_UTF8},
      {"IBM866", 866},       {"MACCYRILLIC", 10007},
  };
  for (const auto& n : named)
    if (name == n.name) return n.number;
  for (const char* prefix : {"WINDOWS-", "CP", "IBM"}) {
    const std::size_t length = std::char_traits<char>::length(prefix);
    if (name.compare(0, length, prefix) == 0) {
      name.erase(0, length);
      break;
    }
  }
  if (name.empty() || name.size() > 5 || !std::all_of(name.begin(), name.end(), ::isdigit)) return 0;
  return static_cast<UINT>(std::stoul(name));
}

}  // namespace

SingleByteTable LoadSingleByteTable(const std::string& name) {
  const UINT codePage = CodePageNumber(name);
  CPINFOEXW info{};
  if (codePage == 0 || !GetCPInfoExW(codePage, 0, &info))
    throw std::runtime_error("unknown code page \"" + name + "\"");
  if (info.MaxCharSize != 1)
    throw std::runtime_error("code page \"" + name + "\" is not a single-byte code page");

  SingleByteTable table;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t wide[2] = {};
    // MB_ERR_INVALID_CHARS: a byte the code page leaves undefined fails instead of turning into
    // the default character.
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, wide, 2);
    if (n == 1 && (wide[0] < 0xD800 || wide[0] > 0xDFFF)) {
      table.characters[b] = wide[0];
      table.defined[b] = true;
    }
  }
  return table;
}

std::string ConfiguredAnsiCodePage() {
  // The variable is read as the system has it (16-bit), not through the C runtime's copy.
  wchar_t value[64] = {};
  const DWORD n = GetEnvironmentVariableW(L"VELMO_ANSI_CODEPAGE", value, 64);
  if (n > 0 && n < 64) return Utf8FromWide(std::wstring_view(value, n));
  return "CP" + std::to_string(GetACP());
}

}  // namespace velmo
