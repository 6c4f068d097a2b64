#include "platform/SystemErrorText.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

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

// The errors that file calls meet are said in the system's words, in the user's language like every
// other message; the rest in the C runtime's own (English) words.
std::string RuntimeErrorMessage(int error) {
  static constexpr struct {
    int runtime;
    DWORD system;
  } kSameMeaning[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},    {EACCES, ERROR_ACCESS_DENIED},       {ENOSPC, ERROR_DISK_FULL},
      {EEXIST, ERROR_FILE_EXISTS},       {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {EBADF, ERROR_INVALID_HANDLE},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}, {EINVAL, ERROR_INVALID_PARAMETER},   {EXDEV, ERROR_NOT_SAME_DEVICE},
  };
  for (const auto& same : kSameMeaning)
    if (same.runtime == error) return SystemErrorMessage(static_cast<int>(same.system));
  const char* text = std::strerror(error);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace velmo
