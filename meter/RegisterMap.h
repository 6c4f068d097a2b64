#pragma once
// The meter's register map. The register numbers are block numbers: a block is always read or
// written whole, from its own register, and no number is derived from another except the
// records of one channel group (first record register + slot). The ranges the counts imply
// overlap (260 spans 45 registers, 262 follows), so never address a block in part.
#include <array>
#include <cstddef>
#include <cstdint>

#include "meter/BlockImages.h"

namespace velmo {

struct RegisterBlock {
  std::uint16_t reg = 0;
  std::uint16_t count = 0;  // registers; the wire carries 2 * count bytes
};

namespace regs {

inline constexpr RegisterBlock MeterType{1800, 1};
inline constexpr RegisterBlock InterfaceVersion{1801, 1};
// One register is asked for; the meter answers with its whole serial number block.
inline constexpr RegisterBlock SerialNumber{257, 1};
inline constexpr RegisterBlock HeatingSeason{258, 6};
inline constexpr RegisterBlock MonthStart{259, 1};
inline constexpr RegisterBlock ArchiveObis{260, 45};
inline constexpr RegisterBlock ArchiveRecord{262, 28};
inline constexpr RegisterBlock ConfigDate{1537, 2};
inline constexpr RegisterBlock Clock{98, 4};
inline constexpr RegisterBlock PressureUnit{535, 1};
inline constexpr RegisterBlock HeatUnit{536, 1};
inline constexpr RegisterBlock SubsystemCount{1542, 1};
inline constexpr RegisterBlock SubsystemTitles{1538, 40};
inline constexpr RegisterBlock ConfigCode{788, 2};

}  // namespace regs

// The blocks of one channel group: header (2 registers), 16 records at firstRecord + slot, and
// for volumes, temperatures and pressures one input block written whole.
struct ChannelGroupRegisters {
  std::uint16_t header = 0;
  std::uint16_t firstRecord = 0;
  std::uint16_t recordCount = 0;  // registers per record
  std::uint16_t inputs = 0;       // 0: the group has no input block
  std::uint16_t inputCount = 0;
};

namespace regs {

inline constexpr std::uint16_t ChannelHeaderCount = 2;
inline constexpr ChannelGroupRegisters VolumeGroup{512, 513, 18, 785, 123};
inline constexpr ChannelGroupRegisters TemperatureGroup{768, 769, 16, 786, 117};
inline constexpr ChannelGroupRegisters PressureGroup{1024, 1025, 20, 787, 108};
inline constexpr ChannelGroupRegisters MassGroup{544, 545, 14, 0, 0};
inline constexpr ChannelGroupRegisters EnergyGroup{1280, 1281, 9, 0, 0};

}  // namespace regs

// Every block is exactly as long as its image: a write can never send bytes from outside one.
static_assert(2 * regs::HeatingSeason.count == std::tuple_size_v<decltype(BlockImages::HeatingSeasonImage)>);
static_assert(2 * regs::MonthStart.count == std::tuple_size_v<decltype(BlockImages::MonthStartImage)>);
static_assert(2 * regs::ArchiveObis.count == std::tuple_size_v<decltype(BlockImages::ObisImage)>);
static_assert(2 * regs::ArchiveRecord.count == std::tuple_size_v<decltype(BlockImages::ArchiveRecordImage)>);
static_assert(2 * regs::ConfigDate.count == std::tuple_size_v<decltype(BlockImages::ConfigDateImage)>);
static_assert(2 * regs::Clock.count == std::tuple_size_v<decltype(BlockImages::ClockImage)>);
static_assert(2 * regs::PressureUnit.count == std::tuple_size_v<decltype(BlockImages::PressureUnitImage)>);
static_assert(2 * regs::HeatUnit.count == std::tuple_size_v<decltype(BlockImages::HeatUnitImage)>);
static_assert(2 * regs::SubsystemCount.count ==
              std::tuple_size_v<decltype(BlockImages::SubsystemCountImage)>);
static_assert(2 * regs::SubsystemTitles.count == std::tuple_size_v<decltype(BlockImages::TitlesImage)>);
static_assert(2 * regs::ConfigCode.count == std::tuple_size_v<decltype(BlockImages::ConfigCodeImage)>);
static_assert(2 * regs::VolumeGroup.recordCount == VolumeRecordSize);
static_assert(2 * regs::VolumeGroup.inputCount == MeterInputs * VolumeInputSize);
static_assert(2 * regs::TemperatureGroup.recordCount == TemperatureRecordSize);
static_assert(2 * regs::TemperatureGroup.inputCount == MeterInputs * TemperatureInputSize);
static_assert(2 * regs::PressureGroup.recordCount == PressureRecordSize);
static_assert(2 * regs::PressureGroup.inputCount == MeterInputs * PressureInputSize);
static_assert(2 * regs::MassGroup.recordCount == MassRecordSize);
static_assert(2 * regs::EnergyGroup.recordCount == EnergyRecordSize);

}  // namespace velmo
