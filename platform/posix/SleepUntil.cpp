#include "platform/SleepUntil.h"

#include <time.h>

#include <cerrno>

namespace velmo {

// The steady clock is CLOCK_MONOTONIC with the C++ runtimes of the systems built here (its
// time_since_epoch is that clock's reading), so a moment of it is a deadline the kernel can keep
// as it stands: no length computed from a reading taken a little earlier, no rounding.
static_assert(std::chrono::steady_clock::is_steady);

void SleepUntil(std::chrono::steady_clock::time_point until) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  if (since <= 0) return;
  const timespec deadline{static_cast<time_t>(since / 1000000000), static_cast<long>(since % 1000000000)};
  // A signal handled meanwhile cuts the sleep short; the deadline stays the same.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace velmo
