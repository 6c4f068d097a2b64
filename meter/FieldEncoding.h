#pragma once
// Whole numbers in a block image, little-endian as every number travels to the meter. The
// general blocks and the meter operations fill their images with these.
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmo {

inline void PutU16(std::span<std::uint8_t> image, std::size_t offset, std::uint16_t value) {
  image[offset] = static_cast<std::uint8_t>(value);
  image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(std::span<std::uint8_t> image, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace velmo
