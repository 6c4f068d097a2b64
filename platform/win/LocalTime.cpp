#include "platform/LocalTime.h"

#include <windows.h>

namespace velmo {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// Through the system's own time zone rules (as the taskbar clock shows them), not the C
// runtime's reading of a TZ variable.
std::tm LocalTimeOf(std::time_t t) {
  // FILETIME counts 100 ns steps since 1601-01-01 UTC.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(t) + 11644473600ULL) * 10000000ULL;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal{}, local{};
  if (t < 0 || !FileTimeToSystemTime(&utc, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
    return std::tm{};
  static constexpr int daysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::tm out{};
  out.tm_year = local.wYear - 1900;
  out.tm_mon = local.wMonth - 1;
  out.tm_mday = local.wDay;
  out.tm_hour = local.wHour;
  out.tm_min = local.wMinute;
  out.tm_sec = local.wSecond;
  out.tm_wday = local.wDayOfWeek;  // 0 is Sunday, as in std::tm
  out.tm_yday =
      daysBefore[out.tm_mon] + local.wDay - 1 + (local.wMonth > 2 && IsLeapYear(local.wYear) ? 1 : 0);
  out.tm_isdst = -1;
  return out;
}

}  // namespace velmo
