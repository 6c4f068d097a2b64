#pragma once
// The meter's register map. The register numbers are block numbers: a block is always read or
// written whole, from its own register, and no number is derived from another except the
// records of one channel group (first record register + slot). The ranges the counts imply
// overlap (260 spans 45 registers, 262 follows), so never address a block in part.
//
// Every fact of a block or of a channel group is stated here once; the images are sized from
// it, and the steps, the run, the meter operations, the block names, the dump summary and the
// virtual meter walk it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmo {

struct RegisterBlock {
  std::uint16_t reg = 0;
  std::uint16_t count = 0;  // registers; the wire carries 2 * count bytes
  std::string_view name;    // for people reading what was sent: "heating season"
};

namespace regs {

inline constexpr RegisterBlock MeterType{1800, 1, "meter type"};
inline constexpr RegisterBlock InterfaceVersion{1801, 1, "interface version"};
// One register is asked for; the meter answers with its whole serial number block.
inline constexpr RegisterBlock SerialNumber{257, 1, "serial number"};
inline constexpr RegisterBlock HeatingSeason{258, 6, "heating season"};
inline constexpr RegisterBlock MonthStart{259, 1, "report month start"};
inline constexpr RegisterBlock ArchiveObis{260, 45, "archive OBIS codes"};
inline constexpr RegisterBlock ArchiveRecord{262, 28, "archive record"};
inline constexpr RegisterBlock ConfigDate{1537, 2, "configuration date"};
inline constexpr RegisterBlock Clock{98, 4, "clock"};
inline constexpr RegisterBlock PressureUnit{535, 1, "pressure unit"};
inline constexpr RegisterBlock HeatUnit{536, 1, "energy unit"};
inline constexpr RegisterBlock SubsystemCount{1542, 1, "subsystem count"};
inline constexpr RegisterBlock SubsystemTitles{1538, 40, "subsystem titles"};
inline constexpr RegisterBlock ConfigCode{788, 2, "configuration code"};

// What a run reads, in its order.
inline constexpr RegisterBlock ReadBlocks[] = {MeterType, InterfaceVersion, SerialNumber};
// The general blocks a run writes, in its order: these, then the channel groups, then the
// configuration code.
inline constexpr RegisterBlock WrittenBeforeChannels[] = {
    HeatingSeason, MonthStart,   ArchiveRecord, ArchiveObis,    ConfigDate,
    Clock,         PressureUnit, HeatUnit,      SubsystemCount, SubsystemTitles};
inline constexpr RegisterBlock WrittenAfterChannels[] = {ConfigCode};

// A channel group's slot mask.
inline constexpr std::uint16_t ChannelHeaderCount = 2;

}  // namespace regs

// A channel group has 16 slots (records) and, where it has inputs, one input record per meter
// input.
inline constexpr std::size_t ChannelSlots = 16;
inline constexpr std::size_t MeterInputs = 6;

enum class ChannelGroup { Volume, Temperature, Pressure, Mass, Energy };

// Everything that tells one channel group from another. The blocks of a group: the header
// (a slot mask, 2 registers), 16 records at firstRecord + slot, and for volumes, temperatures
// and pressures one input block written whole.
struct ChannelGroupRow {
  ChannelGroup group;
  std::string_view name;    // in block names: "volume record 3"
  std::string_view array;   // the document's array that fills the group
  std::string_view status;  // the run's status text for the group's step
  std::uint16_t header = 0;
  std::uint16_t firstRecord = 0;
  std::uint16_t recordCount = 0;  // registers per record
  std::uint16_t inputs = 0;       // 0: the group has no input block
  std::uint16_t inputCount = 0;   // registers of the whole input block
  // The record byte that tells the meter where the list ends (set in the record of the array's
  // last description); -1: the group has none.
  int endMark = -1;

  constexpr std::size_t RecordSize() const { return 2u * recordCount; }
  constexpr std::size_t InputSize() const { return 2u * inputCount / MeterInputs; }
  constexpr bool HasInputs() const { return inputs != 0; }
  // The slot whose record `reg` is; -1 for a register outside the group's records.
  constexpr int SlotOf(std::uint16_t reg) const {
    return reg >= firstRecord && reg < firstRecord + ChannelSlots ? reg - firstRecord : -1;
  }
};

// In the order the run writes the groups, one row each.
inline constexpr ChannelGroupRow ChannelGroups[] = {
    // group, name, array, status, header, firstRecord, recordCount, inputs, inputCount, endMark
    {ChannelGroup::Volume, "volume", "volumes", "Запись параметров объёмов", 512, 513, 18, 785, 123},
    {ChannelGroup::Temperature, "temperature", "temperatures", "Запись параметров температур", 768, 769, 16,
     786, 117},
    {ChannelGroup::Pressure, "pressure", "pressures", "Запись параметров давлений", 1024, 1025, 20, 787, 108,
     22},
    {ChannelGroup::Mass, "mass", "mass", "Запись параметров масс", 544, 545, 14},
    {ChannelGroup::Energy, "energy", "heats", "Запись параметров энергий", 1280, 1281, 9},
};

constexpr const ChannelGroupRow& RowOf(ChannelGroup group) {
  return ChannelGroups[static_cast<std::size_t>(group)];
}

static_assert(std::ranges::all_of(ChannelGroups,
                                  [](const ChannelGroupRow& row) {
                                    return &RowOf(row.group) == &row &&
                                           2u * row.inputCount % MeterInputs == 0 &&
                                           row.endMark < static_cast<int>(row.RecordSize());
                                  }),
              "one row per group, in the order of the enumeration; whole input records; the end mark inside");

// Every block a run writes, in its order, a channel group's blocks each with their own count.
inline std::vector<RegisterBlock> WrittenBlocks() {
  std::vector<RegisterBlock> blocks(std::begin(regs::WrittenBeforeChannels),
                                    std::end(regs::WrittenBeforeChannels));
  for (const ChannelGroupRow& row : ChannelGroups) {
    blocks.push_back({row.header, regs::ChannelHeaderCount, {}});
    for (std::uint16_t slot = 0; slot < ChannelSlots; ++slot)
      blocks.push_back({static_cast<std::uint16_t>(row.firstRecord + slot), row.recordCount, {}});
    if (row.HasInputs()) blocks.push_back({row.inputs, row.inputCount, {}});
  }
  blocks.insert(blocks.end(), std::begin(regs::WrittenAfterChannels), std::end(regs::WrittenAfterChannels));
  return blocks;
}

}  // namespace velmo
