#pragma once
// A serial line's speed as the operator types it (the window's speed box, velmoconf --speed, the
// search's --speeds), read by one rule: decimal digits after an optional sign, nothing else. The
// run takes any 32-bit number that way and leaves the rest to the port; the window and the search
// refuse what no serial line can carry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// What a serial line can carry: the speeds a port can be set to, in bits per second.
inline constexpr std::int32_t MinimumSpeed = 50;
inline constexpr std::int32_t MaximumSpeed = 4000000;

enum class SpeedSign { Allowed, Refused };

// Whether the text is decimal digits (at least one) after a '+' or '-' where a sign is allowed:
// "19 200", "19200x" and "0x4B00" are not.
bool IsDecimalText(std::string_view text, SpeedSign sign);
// The number such a text is; nothing for another text or a number beyond 64 bits.
std::optional<std::int64_t> DecimalValue(std::string_view text, SpeedSign sign);

// The run's reading of a speed: a signed decimal number within 32 bits, as the port settings hold
// it; nothing otherwise.
std::optional<std::int32_t> SpeedValue(std::string_view text);
// Why the run refuses a speed text, in the words of its general error.
std::string NotASpeedText(const std::string& text);

}  // namespace velmo
