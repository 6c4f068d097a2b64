#pragma once
// The one conversion of the document's numbers (doubles) to the meter's single-precision
// fields.
#include <cmath>
#include <limits>

namespace velmo {

// Rounded to the nearest single, ties to even, whatever the compiler does with an out-of-range
// cast. Only a true overflow becomes the infinity of its sign: that begins at the largest single
// plus half a unit in its last place, which lies exactly between the largest single and the next
// power of two and rounds to the even side, infinity. Every finite value below it gives the
// largest single. Infinities and NaN pass through.
inline float ToSingle(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();  // 0x1.fffffep127
  constexpr double kOverflow = 0x1.ffffffp127;
  const double magnitude = std::fabs(value);
  if (magnitude > kLargest) {
    const float limit =
        magnitude >= kOverflow ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
    return std::signbit(value) ? -limit : limit;
  }
  return static_cast<float>(value);
}

// A finite number that reaches the meter as an infinity.
inline bool OverflowsSingle(double value) { return std::isfinite(value) && std::isinf(ToSingle(value)); }

}  // namespace velmo
