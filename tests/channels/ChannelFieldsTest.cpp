// The field helpers at the edges the steps never reach with their own layouts: a text field
// that ends its record, and fields that would leave it.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "channels/ChannelFields.h"
#include "common/CodePage.h"
#include "tests/channels/ByteNotation.h"

namespace velmo {
namespace {

using test::Hex;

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
    EXPECT_EQ(Hex(std::span(buffer).first(12)), Hex(c.record)) << c.text;
    EXPECT_EQ(buffer[12], 0xEE) << c.text;
    EXPECT_EQ(buffer[13], 0xEE) << c.text;
  }
}

TEST(ChannelFields, NumbersAreLittleEndian) {
  std::array<std::uint8_t, 6> record{};
  StoreF32(record, 1, 1.0);
  EXPECT_EQ(Hex(record), "00 00 00 80 3F 00");
  StoreF32(record, 2, 1.6);
  EXPECT_EQ(Hex(record), "00 00 CD CC CC 3F");
  StoreU8(record, 0, 300);
  StoreU8(record, 1, -2);
  EXPECT_EQ(Hex(std::span(record).first(2)), "2C FE");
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
  EXPECT_EQ(Hex(buffer), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(Hex(header), "00 00 00 00");
}

}  // namespace
}  // namespace velmo
