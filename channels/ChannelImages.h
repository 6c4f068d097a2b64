#pragma once
// The channel images of the five groups, each exactly as it travels on the wire: a 32-bit slot
// mask (header), 16 channel records and, for volumes, temperatures and pressures, six input
// records (one per meter input 0..5). Numbers inside are little-endian.
#include <array>
#include <cstddef>
#include <cstdint>

namespace velmo {

inline constexpr std::size_t ChannelSlots = 16;
inline constexpr std::size_t MeterInputs = 6;

inline constexpr std::size_t VolumeRecordSize = 36, VolumeInputSize = 41;
inline constexpr std::size_t TemperatureRecordSize = 32, TemperatureInputSize = 39;
inline constexpr std::size_t PressureRecordSize = 40, PressureInputSize = 36;
inline constexpr std::size_t MassRecordSize = 28;
inline constexpr std::size_t EnergyRecordSize = 18;

struct ChannelImages {
  std::array<std::uint8_t, 4> VolumeHeader{};
  std::array<std::uint8_t, ChannelSlots * VolumeRecordSize> VolumeRecords{};
  std::array<std::uint8_t, MeterInputs * VolumeInputSize> VolumeInputs{};

  std::array<std::uint8_t, 4> TemperatureHeader{};
  std::array<std::uint8_t, ChannelSlots * TemperatureRecordSize> TemperatureRecords{};
  std::array<std::uint8_t, MeterInputs * TemperatureInputSize> TemperatureInputs{};

  std::array<std::uint8_t, 4> PressureHeader{};
  std::array<std::uint8_t, ChannelSlots * PressureRecordSize> PressureRecords{};
  std::array<std::uint8_t, MeterInputs * PressureInputSize> PressureInputs{};

  std::array<std::uint8_t, 4> MassHeader{};
  std::array<std::uint8_t, ChannelSlots * MassRecordSize> MassRecords{};

  std::array<std::uint8_t, 4> EnergyHeader{};
  std::array<std::uint8_t, ChannelSlots * EnergyRecordSize> EnergyRecords{};

  // Every byte of every channel image to zero.
  void Reset() { *this = ChannelImages{}; }
};

}  // namespace velmo
