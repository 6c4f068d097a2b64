#pragma once
// The one conversion of the document's numbers (doubles) to the meter's single-precision
// fields.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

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

// A single's bits, as the meter stores it, in the shortest text that reads back as the same
// single: "5.0", not "5" and not "4.9999999".
inline std::string SingleText(std::uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  std::string out(text, ec == std::errc() ? end : text);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

}  // namespace velmo
