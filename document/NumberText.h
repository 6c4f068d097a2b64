#pragma once
// Number texts as the document knows them, read the same way wherever they appear: in the
// lenient reader's literals and in strings that the typed reads convert. Locale-independent:
// the window toolkit may set a C locale whose decimal mark is a comma.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmo::doc::detail {

enum class DecimalResult {
  Ok,        // value holds the nearest double (an underflow gives zero or a subnormal)
  Overflow,  // the magnitude is beyond the largest double
};

// `text` must already be a well-formed decimal literal: digits with an optional point and an
// optional exponent; an optional sign in front.
DecimalResult DecimalToDouble(std::string_view text, double& value);

// A text that is wholly an integer: an optional sign and decimal digits, nothing else, within
// the 64-bit range.
std::optional<std::int64_t> WholeInteger(std::string_view text);

// A text that is wholly a finite number: an optional sign, digits with an optional decimal
// point (at least one digit in all), an optional exponent. Nothing before or after.
std::optional<double> WholeNumber(std::string_view text);

// Rounds to nearest, ties to even, saturating at the ends of the 64-bit range; NaN gives 0.
std::int64_t RoundToInteger(double value);

}  // namespace velmo::doc::detail
