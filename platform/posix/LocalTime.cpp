/*
 * Breaks a time into local calendar time with the reentrant localtime_r; a zeroed tm when the
 * conversion fails.
 */
#include "platform/LocalTime.h"

namespace velmo {

std::tm LocalTimeOf(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::tm{};
  return local;
}

}  // namespace velmo
