/*
 * Reads speed texts by one rule: Digits drops a sign where one is allowed, IsDecimalText tests
 * what is left, DecimalValue converts the whole text, and SpeedValue narrows the result to 32
 * bits. NotASpeedText words the refusal.
 */
#include "common/SpeedText.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/Unicode.h"

namespace velmo {

namespace {

std::string_view Digits(std::string_view text, SpeedSign sign) {
  // Only one sign is dropped, so "+-5" still holds a sign and fails the digit test; with
  // SpeedSign::Refused, "+5" is left whole and fails it too.
  if (sign == SpeedSign::Allowed && !text.empty() && (text[0] == '+' || text[0] == '-'))
    text.remove_prefix(1);
  return text;
}

}  // namespace

bool IsDecimalText(std::string_view text, SpeedSign sign) {
  const std::string_view digits = Digits(text, sign);
  return !digits.empty() &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> DecimalValue(std::string_view text, SpeedSign sign) {
  if (!IsDecimalText(text, sign)) return std::nullopt;
  // from_chars reads a minus but not a plus.
  if (text[0] == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A digit string beyond 64 bits, such as "9223372036854775808", gives result_out_of_range and so
  // nothing; the end test requires that every character was read.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> SpeedValue(std::string_view text) {
  // Negative numbers pass here: "-9600" gives -9600, while "2147483648" fits 64 bits but not 32
  // and gives nothing.
  const std::optional<std::int64_t> value = DecimalValue(text, SpeedSign::Allowed);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::string NotASpeedText(const std::string& text) {
  return "\"" + EscapeControls(text) + "\" is not a valid integer value (speed)";
}

}  // namespace velmo
