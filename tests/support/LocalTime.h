#pragma once
// The calendar fields of a moment in local time, by the C library of either system.
#include <ctime>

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

}  // namespace velmo::testing
