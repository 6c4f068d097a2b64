#pragma once
// The local calendar time of a moment, in the system's time zone.
#include <ctime>

namespace velmo {

// The broken-down local time of t; all zero when the system cannot convert it.
std::tm LocalTimeOf(std::time_t t);

}  // namespace velmo
