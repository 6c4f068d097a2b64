#pragma once
// Requests as a Modbus master puts them on the line, built here byte by byte rather than by
// modbus/RtuFrame, so that the tests of the meter simulators do not check our frames against
// themselves. The count is given apart from the data, so that a test can make them disagree.
#include <cstdint>

#include "tests/support/Hex.h"

namespace velmo::testing {

inline Bytes ReadRequest(std::uint8_t address, std::uint16_t reg, std::uint16_t count = 1) {
  return WithCrc({address, 3, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg),
                  static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
}

inline Bytes WriteRequest(std::uint8_t address, std::uint16_t reg, std::uint16_t count, const Bytes& data) {
  Bytes frame = {address,
                 16,
                 static_cast<std::uint8_t>(reg >> 8),
                 static_cast<std::uint8_t>(reg),
                 static_cast<std::uint8_t>(count >> 8),
                 static_cast<std::uint8_t>(count),
                 static_cast<std::uint8_t>(data.size())};
  frame.insert(frame.end(), data.begin(), data.end());
  return WithCrc(frame);
}

// The usual write: one register for every two bytes of data.
inline Bytes WriteRequest(std::uint8_t address, std::uint16_t reg, const Bytes& data) {
  return WriteRequest(address, reg, static_cast<std::uint16_t>(data.size() / 2), data);
}

}  // namespace velmo::testing
