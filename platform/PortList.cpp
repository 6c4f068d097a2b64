/*
 * Orders port names naturally and joins the known parts of a port's adapter into one display line.
 * NaturalLess walks both names in step, comparing digit runs by value and other characters by
 * byte.
 */
#include "platform/PortList.h"

#include <algorithm>
#include <cctype>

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
      // Once leading zeros are stripped, the longer run is the larger number: 10 beats 9. A run of
      // zeros keeps its last digit.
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
  // The name with fewer characters left sorts first. Equal values such as ttyS02 and ttyS2 fall to
  // plain comparison, so the order stays strict.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;
}

}  // namespace

std::string AdapterText(const PortAdapter& adapter) {
  std::string text;
  for (const std::string& part :
       {adapter.product, adapter.maker, adapter.usbId.empty() ? std::string() : "USB " + adapter.usbId,
        adapter.serial.empty() ? std::string() : "№ " + adapter.serial}) {
    if (part.empty()) continue;
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

void SortPortNames(std::vector<std::string>& names) { std::sort(names.begin(), names.end(), NaturalLess); }

}  // namespace velmo
