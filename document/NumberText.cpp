#include "document/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace velmo::doc::detail {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// from_chars reports underflow and overflow alike; an underflow is a value of this document
// (it reads as zero), an overflow is not. The decimal exponent of the first significant digit
// tells them apart: out of range only happens hundreds of decades away from zero.
bool IsUnderflow(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::int64_t magnitude = 0;
  bool found = false;
  std::int64_t position = 0;  // decimal position of the digit after the current one
  std::size_t start = i;
  std::size_t intDigits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++intDigits;
  for (std::size_t k = start; k < start + intDigits; ++k) {
    if (text[k] != '0') {
      magnitude = static_cast<std::int64_t>(start + intDigits - k) - 1;
      found = true;
      break;
    }
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    position = -1;
    while (i < text.size() && IsDigit(text[i])) {
      if (!found && text[i] != '0') {
        magnitude = position;
        found = true;
      }
      --position;
      ++i;
    }
  }
  if (!found) return true;  // zero: never out of range, but harmless
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // Mantissas are bounded by the text's length, far below the saturated exponent.
  return magnitude + exponent < 0;
}

}  // namespace

DecimalResult DecimalToDouble(std::string_view text, double& value) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  double parsed = 0.0;
  auto [end, error] =
      std::from_chars(body.data(), body.data() + body.size(), parsed, std::chars_format::general);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    if (!IsUnderflow(body)) return DecimalResult::Overflow;
    parsed = 0.0;
  }
  value = negative ? -parsed : parsed;
  return DecimalResult::Ok;
}

std::optional<std::int64_t> WholeInteger(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  for (char c : body) {
    if (!IsDigit(c)) return std::nullopt;
  }
  // Accumulate as a negative number so that the lowest 64-bit value is reachable.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (char c : body) {
    int digit = c - '0';
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == lowest) return std::nullopt;
  return -value;
}

std::optional<double> WholeNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars takes neither a leading '+' nor a bare trailing point's absence of digits
  // uniformly, so hand it a normalised copy only when needed.
  double value = 0.0;
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (DecimalToDouble(body, value) != DecimalResult::Ok) return std::nullopt;
  return negative ? -value : value;
}

std::int64_t RoundToInteger(double value) {
  if (std::isnan(value)) return 0;
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (value >= limit) return std::numeric_limits<std::int64_t>::max();
  if (value < -limit) return std::numeric_limits<std::int64_t>::min();
  // The fraction of a double is exact, so the tie test is exact too.
  double whole = std::floor(value);
  double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (whole >= limit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(whole);
}

}  // namespace velmo::doc::detail
