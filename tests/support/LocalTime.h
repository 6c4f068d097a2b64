#pragma once
// The calendar fields of a moment in local time, by the C library of either system.
#include <ctime>
#include <filesystem>

namespace velmo::testing {

inline std::tm LocalTm(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

// velmoconf's log of the day `daysBack` days before today in `folder`, by the local date.
inline std::filesystem::path VelmoconfDayLog(const std::filesystem::path& folder, int daysBack = 0) {
  const std::tm day = LocalTm(std::time(nullptr) - static_cast<std::time_t>(daysBack) * 24 * 60 * 60);
  char name[64];
  std::strftime(name, sizeof name, "%Y-%m-%d_velmoconf.log", &day);
  return folder / name;
}

}  // namespace velmo::testing
