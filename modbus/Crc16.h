#pragma once
// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final XOR; sent low byte first.
#include <cstddef>
#include <cstdint>

namespace velmo {

constexpr std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t length) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc =
          (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

}  // namespace velmo
