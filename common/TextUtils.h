#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmo {

// The value of one hexadecimal digit of either case, or -1.
int HexDigitValue(char c);

// A text that is wholly one hexadecimal number of 1 to 8 digits (either case), or nothing.
std::optional<std::uint32_t> HexNumber(std::string_view text);

// Upper-case hexadecimal, two digits a byte, no blanks.
std::string HexText(std::span<const std::uint8_t> bytes);
// A 32-bit number as eight upper-case hexadecimal digits: "0134D7BA" (the configuration code).
std::string Hex8(std::uint32_t value);
// The bytes with a blank between them: "C0 01 02".
std::string SpacedHexText(std::span<const std::uint8_t> bytes);

// At least two decimal digits of the low 8 bits: a day, month or hour as a meter keeps it ("07").
std::string TwoDigits(unsigned value);

// Parses pairs of hexadecimal digits into buffer[0..lastIndex]; characters below '0' separate
// pairs. Returns the number of bytes stored (the rest of the buffer zero-filled), 0 for an empty
// text (buffer untouched), or -1 at the first pair that is not hexadecimal.
std::int32_t HexToBytes(std::string_view text, std::uint8_t* buffer, std::int32_t lastIndex);

}  // namespace velmo
