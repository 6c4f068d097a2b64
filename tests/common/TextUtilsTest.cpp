/*
 * Tests HexToBytes, which reads hexadecimal byte pairs from text into a buffer up to lastIndex and
 * returns how many bytes it stored, or -1 on a bad pair. Each case first fills a larger buffer
 * with a marker byte, so any write beyond the expected bytes shows up as a changed marker.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/TextUtils.h"

namespace velmo {
namespace {

// Marker byte that no row expects to be written; a position still holding it was left alone.
constexpr std::uint8_t kUntouched = 0xEE;

struct HexRow {
  const char* text;
  std::int32_t lastIndex;
  std::int32_t result;
  std::vector<std::uint8_t> buffer;  // indexes 0..lastIndex afterwards
};

// The buffer is larger than lastIndex + 1; the bytes behind it must stay untouched.
TEST(HexToBytes, Rows) {
  const HexRow rows[] = {
      {"", 3, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"    ", 3, 0, {0, 0, 0, 0}},
      {"01 02 ", 3, 2, {0x01, 0x02, 0, 0}},
      {"01 02 03", 1, 2, {0x01, 0x02}},
      {"01 02 03 XY", 2, 3, {0x01, 0x02, 0x03}},  // the rest is not even looked at
      {"01 XY", 3, -1, {0x01, 0xEE, 0xEE, 0xEE}},
      {"0A 1B", 1, 2, {0x0A, 0x1B}},
      {"0a,1b", 1, 2, {0x0A, 0x1B}},
      {"\t0a-1B.ff", 3, 3, {0x0A, 0x1B, 0xFF, 0}},
      {"0102", 3, 2, {0x01, 0x02, 0, 0}},
      {"ABC", 3, 2, {0xAB, 0x0C, 0, 0}},
      {"A B", 3, -1, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"01:02", 3, -1, {0x01, 0xEE, 0xEE, 0xEE}},
      {"0G", 3, -1, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"Ж1", 3, -1, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"C0 01 02 C0 03 04 FF", 7, 7, {0xC0, 0x01, 0x02, 0xC0, 0x03, 0x04, 0xFF, 0}},
      {"01", -1, 0, {}},  // a buffer of no bytes is never written
  };
  for (const HexRow& row : rows) {
    SCOPED_TRACE(row.text);
    std::array<std::uint8_t, 16> buffer;
    buffer.fill(kUntouched);
    EXPECT_EQ(HexToBytes(row.text, buffer.data(), row.lastIndex), row.result);
    // Rows list only the bytes they check, so everything after them up to the end of the 16-byte
    // array must still hold the marker.
    const std::size_t used = row.buffer.size();
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + used), row.buffer);
    for (std::size_t k = used; k < buffer.size(); ++k) EXPECT_EQ(buffer[k], kUntouched) << k;
  }
}

TEST(HexToBytes, StopsAtTheArchiveRecordLimit) {
  std::string text;
  for (int k = 0; k < 60; ++k) text += "7F ";
  std::array<std::uint8_t, 56> buffer;
  buffer.fill(kUntouched);
  // Sixty pairs against lastIndex 54: reading stops after 55 bytes (indexes 0 to 54), so index 55
  // keeps the marker.
  EXPECT_EQ(HexToBytes(text, buffer.data(), 54), 55);
  EXPECT_EQ(buffer[54], 0x7F);
  EXPECT_EQ(buffer[55], kUntouched);
}

}  // namespace
}  // namespace velmo
