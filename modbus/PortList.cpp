#include "modbus/PortList.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace velmo {

namespace {

// ttyS2 before ttyS10: runs of digits compare by their value.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Compare the numbers without converting them: strip leading zeros, then length, then digits.
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;
}

}  // namespace

std::vector<std::string> GetComPortsFrom(const std::filesystem::path& ttyClassFolder) {
  std::vector<std::string> ports;
  std::error_code ec;
  std::filesystem::directory_iterator it(ttyClassFolder, ec);
  if (ec) return ports;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // Bluetooth serial links are left out, as the port box of the operators' platform does.
    if (name.rfind("rfcomm", 0) == 0) continue;
    // Virtual terminals and pseudo-terminals have no device behind them.
    std::error_code existsError;
    if (!std::filesystem::exists(it->path() / "device", existsError)) continue;
    ports.push_back("/dev/" + name);
  }
  std::sort(ports.begin(), ports.end(), NaturalLess);
  return ports;
}

std::vector<std::string> GetComPorts() {
  try {
    return GetComPortsFrom("/sys/class/tty");
  } catch (...) {
    return {};
  }
}

}  // namespace velmo
