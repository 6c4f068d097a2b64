#include <gtest/gtest.h>

#include "modbus/Crc16.h"
#include "tests/support/Hex.h"

namespace velmo {
namespace {

using testing::FromHex;

static_assert(Crc16Modbus(nullptr, 0) == 0xFFFF);

TEST(Crc16Modbus, FrameExamples) {
  // Frame without its CRC, and the CRC that closes it (sent low byte first).
  const std::pair<const char*, std::uint16_t> rows[] = {
      {"01 03 07 08 00 01", 0xBC04},           // read 1800 at address 1: ... 04 BC
      {"01 03 02 33 01", 0x746D},              // its reply: ... 6D 74
      {"01 83 02", 0xF1C0},                    // exception 2: ... C0 F1
      {"31 32 33 34 35 36 37 38 39", 0x4B37},  // "123456789", the catalogue's check value
  };
  for (const auto& [hex, crc] : rows) {
    const auto frame = FromHex(hex);
    EXPECT_EQ(Crc16Modbus(frame.data(), frame.size()), crc) << hex;
  }
  // A whole frame with its CRC checks to zero.
  const auto frame = FromHex("01 03 07 08 00 01 04 BC");
  EXPECT_EQ(Crc16Modbus(frame.data(), frame.size()), 0);
}

}  // namespace
}  // namespace velmo
