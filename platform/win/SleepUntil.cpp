#include "platform/SleepUntil.h"

#include <windows.h>

namespace velmo {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Sleep() and the ordinary timers wake on the system's tick, 15.6 ms unless some program asked
// for a finer one; a high-resolution timer (Windows 10 1803 on) keeps a fraction of a
// millisecond. One timer for each thread that sleeps, kept for the thread's life.
HANDLE ThreadTimer() {
  thread_local HANDLE timer = [] {
    HANDLE made =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (made == nullptr) made = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    return made;
  }();
  return timer;
}

}  // namespace

void SleepUntil(std::chrono::steady_clock::time_point until) {
  using Clock = std::chrono::steady_clock;
  // The timer takes a length (its absolute times are on the wall clock, which may be set), so the
  // length is taken anew from the steady clock on every pass until the moment has come: a timer
  // that wakes a little early only goes round once more.
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    // Hundreds of nanoseconds, rounded up; negative means "from now".
    const auto left =
        std::chrono::ceil<std::chrono::duration<long long, std::ratio<1, 10000000>>>(until - now);
    const HANDLE timer = ThreadTimer();
    LARGE_INTEGER due{};
    due.QuadPart = -left.count();
    if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
      continue;
    }
    (void)WaitForSingleObject(timer, INFINITE);
  }
}

}  // namespace velmo
