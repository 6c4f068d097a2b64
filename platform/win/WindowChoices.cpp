/*
 * Keeps named window choices as string values under one per-user registry key, converting names
 * and values between UTF-8 and UTF-16 in both directions. Read returns nothing when the key or
 * value is missing, is not a string, or cannot be read. Write creates the key when needed and
 * drops failures without a word. Place names the key for messages, and WindowChoiceStore hands out
 * a fresh store that holds no state of its own.
 */
#include <windows.h>

#include "platform/ChoiceStore.h"
#include "platform/win/WideText.h"

namespace velmo {

namespace {

// HKEY_CURRENT_USER\Software\VelmoConfigurator\Window: the place every Windows program keeps its
// per-user settings, writable whatever folder the program was copied to, and kept apart for each
// operator who shares a laptop.
constexpr wchar_t kKey[] = L"Software\\VelmoConfigurator\\Window";

class RegistryChoiceStore : public ChoiceStore {
 public:
  std::optional<std::string> Read(const std::string& name) const override;
  void Write(const std::string& name, const std::string& value) override;
  std::string Place() const override;
};

std::optional<std::string> RegistryChoiceStore::Read(const std::string& name) const {
  const std::wstring value = WideFromUtf8(name);
  DWORD type = 0, size = 0;
  // The first call passes no buffer and asks only for the size in bytes, which includes the
  // terminating null.
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, value.c_str(), RRF_RT_REG_SZ, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The buffer is one wide character larger than the reported size. A value that no longer fits
  // makes the second call fail, and Read then returns nothing.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, value.c_str(), RRF_RT_REG_SZ, &type, text.data(), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // Cuts at the first null, dropping the stored terminator and the spare character.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return Utf8FromWide(text);
}

void RegistryChoiceStore::Write(const std::string& name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  const std::wstring text = WideFromUtf8(value);
  // The byte count includes the terminating null that REG_SZ data holds: a value "max" is 4 wide
  // characters, 8 bytes.
  RegSetValueExW(key, WideFromUtf8(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

std::string RegistryChoiceStore::Place() const { return "HKEY_CURRENT_USER\\" + Utf8FromWide(kKey); }

}  // namespace

std::unique_ptr<ChoiceStore> WindowChoiceStore() { return std::make_unique<RegistryChoiceStore>(); }

}  // namespace velmo
