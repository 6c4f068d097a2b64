#pragma once
// One image per meter block, holding the block exactly as it travels on the wire. The images
// live as long as the program; ResetBlockImages prepares them before every run.
#include <array>
#include <cstdint>

#include "channels/ChannelImages.h"

namespace velmo {

struct BlockImages {
  std::array<std::uint8_t, 2> IdentImage{};      // 1800, read: meter type number, u16
  std::array<std::uint8_t, 2> VersionImage{};    // 1801, read: interface version A.B
  std::array<std::uint8_t, 255> SerialImage{};   // 257, read: byte 0 unused, bytes 1..8 the serial number
  std::array<std::uint8_t, 12> HeatingSeasonImage{};  // 258, 6 registers
  std::array<std::uint8_t, 2> MonthStartImage{};      // 259, 1
  std::array<std::uint8_t, 90> ObisImage{};           // 260, 45
  std::array<std::uint8_t, 56> ArchiveRecordImage{};  // 262, 28
  std::array<std::uint8_t, 4> ConfigDateImage{};      // 1537, 2
  std::array<std::uint8_t, 8> ClockImage{};           // 98, 4
  std::array<std::uint8_t, 2> PressureUnitImage{};    // 535, 1
  std::array<std::uint8_t, 2> HeatUnitImage{};        // 536, 1
  std::array<std::uint8_t, 2> SubsystemCountImage{};  // 1542, 1
  std::array<std::uint8_t, 80> TitlesImage{};         // 1538, 40: 8 slots of 10 bytes
  std::array<std::uint8_t, 4> ConfigCodeImage{};      // 788, 2
  ChannelImages Channels;
};

}  // namespace velmo
