#pragma once
// Sleeping until a moment of the steady clock, to the precision the system offers. A moment rather
// than a length: a wait cut into pieces (to let the window process its messages) ends when its
// last piece ends, however late each piece woke, so the pieces never add up.
#include <chrono>

namespace velmo {

// Returns once `until` has come (at once when it has passed). POSIX: an absolute sleep on the
// monotonic clock, to the nanosecond. Windows: a high-resolution waitable timer where the system
// has one, else the ordinary timer, and never before the moment.
void SleepUntil(std::chrono::steady_clock::time_point until);

}  // namespace velmo
