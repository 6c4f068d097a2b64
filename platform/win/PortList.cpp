#include "platform/PortList.h"

#include <windows.h>

#include "platform/win/RegistryPorts.h"
#include "platform/win/WideText.h"

namespace velmo {

std::vector<std::string> ComPortsInKey(HKEY key) {
  std::vector<std::string> ports;
  DWORD valueCount = 0, longestName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, &longestName,
                       &longestData, nullptr, nullptr) != ERROR_SUCCESS)
    return ports;
  std::wstring name(longestName + 1, L'\0');
  std::vector<BYTE> data(longestData + sizeof(wchar_t));
  for (DWORD i = 0; i < valueCount; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size() - sizeof(wchar_t));
    DWORD type = 0;
    if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength) !=
        ERROR_SUCCESS)
      continue;
    if (type != REG_SZ) continue;
    if (std::wstring_view(name.data(), nameLength).find(L"BthModem") != std::wstring_view::npos) continue;
    std::wstring_view port(reinterpret_cast<const wchar_t*>(data.data()), dataLength / sizeof(wchar_t));
    while (!port.empty() && port.back() == L'\0') port.remove_suffix(1);  // the stored terminator
    if (!port.empty()) ports.push_back(Utf8FromWide(port));
  }
  SortPortNames(ports);
  return ports;
}

std::vector<std::string> GetComPorts() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return {};
  std::vector<std::string> ports = ComPortsInKey(key);
  RegCloseKey(key);
  return ports;
}

}  // namespace velmo
