#include "platform/SystemErrorText.h"

#include <windows.h>

#include "platform/win/WideText.h"

namespace velmo {

namespace {

std::string FormatSystemMessage(DWORD error, DWORD language) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result = n > 0 && text != nullptr ? Utf8FromWide(std::wstring_view(text, n)) : std::string();
  if (text != nullptr) LocalFree(text);
  return result;
}

}  // namespace

// The message table of the system in the user's language; where it has no text in that
// language, in the language the system picks (English on most installations).
std::string SystemErrorMessage(int error) {
  std::string text =
      FormatSystemMessage(static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  if (text.empty()) text = FormatSystemMessage(static_cast<DWORD>(error), 0);
  return text;
}

}  // namespace velmo
