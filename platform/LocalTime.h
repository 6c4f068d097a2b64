#pragma once
// The local calendar time of a moment, in the system's time zone.
#include <ctime>
#include <string>

namespace velmo {

// The broken-down local time of t; all zero when the system cannot convert it.
std::tm LocalTimeOf(std::time_t t);

// The local time now as yyyy-mm-ddThh:nn:ss, as records and summaries keep it.
std::string NowText();

}  // namespace velmo
