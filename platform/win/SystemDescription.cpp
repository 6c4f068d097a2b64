#include "platform/SystemDescription.h"

#include <windows.h>

namespace velmo {

std::string OperatingSystemText() {
  // RtlGetVersion tells the version the system is, not the one a manifest lets the program see.
  using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineVersionCall = const char*(__cdecl*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  std::string text = "Windows";
  if (ntdll != nullptr) {
    const auto getVersion =
        reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (getVersion != nullptr && getVersion(&info) == 0)
      text += " " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
              " build " + std::to_string(info.dwBuildNumber);
    // Wine says so through an export of its own.
    const auto wineVersion =
        reinterpret_cast<WineVersionCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (wineVersion != nullptr && wineVersion() != nullptr) text += std::string("; Wine ") + wineVersion();
  }
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  text += system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? " x64" : "";
  return text;
}

}  // namespace velmo
