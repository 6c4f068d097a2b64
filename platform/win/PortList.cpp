#include "platform/PortList.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <setupapi.h>

#include <cwctype>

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

namespace {

// The device setup class of serial and parallel ports ({4D36E978-E325-11CE-BFC1-08002BE10318}),
// written out so that no GUID library is needed.
const GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A text property of a device; for a list of texts (the hardware IDs) the first. Empty when the
// system has none.
std::wstring DeviceText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  std::vector<BYTE> buffer(1024);
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, buffer.data(),
                                         static_cast<DWORD>(buffer.size() - 2 * sizeof(wchar_t)), nullptr))
    return {};
  if (type != REG_SZ && type != REG_MULTI_SZ) return {};
  return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()));
}

// "0403:6001" from a hardware ID such as "USB\VID_0403&PID_6001&REV_0600" or
// "FTDIBUS\COMPORT&VID_0403&PID_6001"; empty when it names no USB numbers.
std::string UsbIdOf(const std::wstring& hardwareId) {
  std::wstring upper = hardwareId;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  const auto number = [&upper](const wchar_t* tag) -> std::string {
    const std::size_t at = upper.find(tag);
    if (at == std::wstring::npos || at + 8 > upper.size()) return {};
    std::string digits;
    for (std::size_t i = at + 4; i < at + 8; ++i) {
      if (!std::iswxdigit(upper[i])) return {};
      digits += static_cast<char>(std::towlower(upper[i]));
    }
    return digits;
  };
  const std::string vendor = number(L"VID_"), product = number(L"PID_");
  return vendor.empty() || product.empty() ? std::string() : vendor + ":" + product;
}

// The port name ("COM3") a ports-class device is reached by; empty for one without (a printer port).
std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t name[256] = {};
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  const LONG read = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  std::wstring_view port(name, size / sizeof(wchar_t));
  while (!port.empty() && port.back() == L'\0') port.remove_suffix(1);
  return Utf8FromWide(port);
}

// The device instance ID ("FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"): it holds the adapter's
// serial number where the adapter has one, and tells two adapters of one kind apart.
std::string InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  wchar_t id[256] = {};  // a device ID is 200 characters at most
  if (!SetupDiGetDeviceInstanceIdW(set, &device, id, 255, nullptr)) return {};
  return Utf8FromWide(id);
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         CompareStringOrdinal(WideFromUtf8(a).c_str(), -1, WideFromUtf8(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

PortInUse PortUse(const std::string&) { return {}; }

std::vector<PortEntry> DescribeComPorts() {
  std::vector<PortEntry> entries;
  for (std::string& name : GetComPorts()) entries.push_back({std::move(name), {}});
  // The names the system may not know (Wine knows none): the list stands without them.
  HDEVINFO set = SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return entries;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    const std::string port = PortNameOf(set, device);
    if (port.empty()) continue;
    for (PortEntry& entry : entries) {
      if (!SameName(entry.name, port)) continue;
      entry.adapter.product = Utf8FromWide(DeviceText(set, device, SPDRP_FRIENDLYNAME));
      entry.adapter.maker = Utf8FromWide(DeviceText(set, device, SPDRP_MFG));
      entry.adapter.usbId = UsbIdOf(DeviceText(set, device, SPDRP_HARDWAREID));
      entry.adapter.serial = InstanceIdOf(set, device);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return entries;
}

}  // namespace velmo
