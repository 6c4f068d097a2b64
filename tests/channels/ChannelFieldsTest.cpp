// The field helpers at the edges the steps never reach with their own layouts: a text field
// that ends its record, and fields that would leave it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>

#include "common/CodePage.h"
#include "meter/BlockImages.h"
#include "tests/support/Hex.h"

namespace velmo {
namespace {

using testing::ToHex;

TEST(ChannelFields, TextAtTheEndOfARecordKeepsItsZeroInside) {
  const CodePage cp("CP1251");
  struct Case {
    const char* text;
    const char* record;  // 12 bytes: two bytes before the field, then the 10-byte field
  } cases[] = {
      {"abcd", "EE EE 'abcd' 00 EE EE EE EE EE"},    {"abcdefghi", "EE EE 'abcdefghi' 00"},
      {"abcdefghij", "EE EE 'abcdefghij'"},          {"abcdefghijklmn", "EE EE 'abcdefghij'"},
      {"Тепло12345", "EE EE D2E5EFEBEE 3132333435"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 14> buffer;
    buffer.fill(0xEE);
    StoreText(std::span(buffer).first(12), 2, 10, c.text, false, cp);
    EXPECT_EQ(ToHex(std::span(buffer).first(12)), ToHex(c.record)) << c.text;
    EXPECT_EQ(buffer[12], 0xEE) << c.text;
    EXPECT_EQ(buffer[13], 0xEE) << c.text;
  }
}

TEST(ChannelFields, NumbersAreLittleEndian) {
  std::array<std::uint8_t, 6> record{};
  StoreF32(record, 1, 1.0);
  EXPECT_EQ(ToHex(record), "00 00 00 80 3F 00");
  StoreF32(record, 2, 1.6);
  EXPECT_EQ(ToHex(record), "00 00 CD CC CC 3F");
  StoreU8(record, 0, 300);
  StoreU8(record, 1, -2);
  EXPECT_EQ(ToHex(std::span(record).first(2)), "2C FE");
}

// Single precision at the edges of its range: rounding to nearest, ties to even, overflows only
// from the largest single plus half a unit in its last place; every smaller value, however it is
// written, is the largest single. Below the smallest subnormal, half of it is a tie and rounds to
// (signed) zero.
TEST(ChannelFields, SinglePrecisionAtTheEdgesOfItsRange) {
  const double roundingPoint = 0x1.ffffffp127;  // 3.4028235677973366e38
  struct Case {
    const char* name;
    double value;
    const char* positive;
    const char* negative;
  } cases[] = {
      {"largest single", 0x1.fffffep127, "FF FF 7F 7F", "FF FF 7F FF"},
      {"3.40282347e38", 3.40282347e38, "FF FF 7F 7F", "FF FF 7F FF"},
      {"3.4028235e38", 3.4028235e38, "FF FF 7F 7F", "FF FF 7F FF"},
      {"last double below the rounding point", std::nextafter(roundingPoint, 0.0), "FF FF 7F 7F",
       "FF FF 7F FF"},
      {"rounding point", roundingPoint, "00 00 80 7F", "00 00 80 FF"},
      {"1e39", 1e39, "00 00 80 7F", "00 00 80 FF"},
      {"smallest subnormal", 0x1p-149, "01 00 00 00", "01 00 00 80"},
      {"half the smallest subnormal", 0x1p-150, "00 00 00 00", "00 00 00 80"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 4> field{};
    StoreF32(field, 0, c.value);
    EXPECT_EQ(ToHex(field), c.positive) << c.name;
    StoreF32(field, 0, -c.value);
    EXPECT_EQ(ToHex(field), c.negative) << "-" << c.name;
  }
}

TEST(ChannelFields, NothingReachesOutsideItsRecord) {
  const CodePage cp("CP1251");
  std::array<std::uint8_t, 8> buffer{};
  std::span<std::uint8_t> record = std::span(buffer).first(6);
  EXPECT_THROW(StoreF32(record, 3, 1.0), std::out_of_range);
  EXPECT_THROW(StoreU8(record, 6, 1), std::out_of_range);
  EXPECT_THROW(StoreText(record, 2, 5, "x", false, cp), std::out_of_range);
  EXPECT_THROW(StoreDigits(record, 4, 3, "123", "test"), std::out_of_range);
  EXPECT_THROW(RecordOf(buffer, 2, 4), std::out_of_range);
  std::array<std::uint8_t, 4> header{};
  EXPECT_THROW(MarkSlot(header, 16), std::out_of_range);
  EXPECT_EQ(ToHex(buffer), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(ToHex(header), "00 00 00 00");
}

}  // namespace
}  // namespace velmo
