/*
 * Names the meter's register blocks and channel kinds for the command line's listings.
 * DescribeBlock looks a register up among the general blocks first, then in each channel group
 * among its header, its sixteen records and its inputs. RecordTag asks SlotMarked whether the
 * group header marks a slot as used, and names a used slot by its record's first byte through
 * KindName.
 */
#include "app/cli/BlockNames.h"

#include "meter/RegisterMap.h"

namespace velmo {

namespace {

struct GroupInfo {
  ChannelGroup group;
  const char* name;
  const ChannelGroupRegisters& regs;
};

// DescribeBlock searches these in this order, so a register that fits two groups takes the name of
// the first one listed.
const GroupInfo Groups[] = {
    {ChannelGroup::Volume, "volume", regs::VolumeGroup},
    {ChannelGroup::Temperature, "temperature", regs::TemperatureGroup},
    {ChannelGroup::Pressure, "pressure", regs::PressureGroup},
    {ChannelGroup::Mass, "mass", regs::MassGroup},
    {ChannelGroup::Energy, "energy", regs::EnergyGroup},
};

struct GeneralBlock {
  RegisterBlock block;
  const char* name;
};

const GeneralBlock GeneralBlocks[] = {
    {regs::MeterType, "meter type"},
    {regs::InterfaceVersion, "interface version"},
    {regs::SerialNumber, "serial number"},
    {regs::HeatingSeason, "heating season"},
    {regs::MonthStart, "report month start"},
    {regs::ArchiveObis, "archive OBIS codes"},
    {regs::ArchiveRecord, "archive record"},
    {regs::ConfigDate, "configuration date"},
    {regs::Clock, "clock"},
    {regs::PressureUnit, "pressure unit"},
    {regs::HeatUnit, "energy unit"},
    {regs::SubsystemCount, "subsystem count"},
    {regs::SubsystemTitles, "subsystem titles"},
    {regs::ConfigCode, "configuration code"},
};

struct KindCode {
  ChannelGroup group;
  std::uint8_t code;
  const char* name;
};

// Codes hold only within their group: code 2 is constantV for volume but 500П for temperature. A
// code missing here (volume 1, temperature 0) has no name.
const KindCode KindCodes[] = {
    {ChannelGroup::Volume, 0, "water_meter"},
    {ChannelGroup::Volume, 2, "constantV"},
    {ChannelGroup::Volume, 3, "deltaV"},
    {ChannelGroup::Volume, 4, "averageV"},
    {ChannelGroup::Volume, 5, "water_meter, power_check"},
    {ChannelGroup::Volume, 6, "V_min_h"},
    {ChannelGroup::Volume, 7, "V_max_h"},
    {ChannelGroup::Volume, 17, "water_out"},
    {ChannelGroup::Temperature, 1, "100П"},
    {ChannelGroup::Temperature, 2, "500П"},
    {ChannelGroup::Temperature, 5, "Pt100"},
    {ChannelGroup::Temperature, 6, "Pt500"},
    {ChannelGroup::Temperature, 8, "constantT"},
    {ChannelGroup::Temperature, 9, "coldSourceT"},
    {ChannelGroup::Temperature, 10, "deltaT"},
    {ChannelGroup::Temperature, 11, "averageT"},
    {ChannelGroup::Pressure, 0, "4-20mA"},
    {ChannelGroup::Pressure, 1, "0-20mA"},
    {ChannelGroup::Pressure, 2, "0-5mA"},
    {ChannelGroup::Pressure, 3, "constantP"},
    {ChannelGroup::Pressure, 4, "deltaP"},
    {ChannelGroup::Pressure, 5, "averageP"},
    {ChannelGroup::Pressure, 6, "coldSourceP"},
    {ChannelGroup::Mass, 0, "calcG"},
    {ChannelGroup::Mass, 1, "constantG"},
    {ChannelGroup::Mass, 2, "deltaG"},
    {ChannelGroup::Mass, 3, "averageG"},
    {ChannelGroup::Energy, 0, "calcQ"},
    {ChannelGroup::Energy, 1, "deltaQ"},
    {ChannelGroup::Energy, 2, "calcQmin"},
    {ChannelGroup::Energy, 3, "calcQmax"},
};

}  // namespace

BlockDescription DescribeBlock(std::uint16_t reg) {
  // A general block matches only on its starting register. Any other register goes on to the
  // groups, and at last to "register N".
  for (const GeneralBlock& general : GeneralBlocks)
    if (general.block.reg == reg)
      return {general.name, ChannelGroup::None, BlockDescription::Part::General, -1};
  for (const GroupInfo& info : Groups) {
    const std::string group = info.name;
    if (reg == info.regs.header) return {group + " header", info.group, BlockDescription::Part::Header, -1};
    // Sixteen records start at firstRecord, one register each. With firstRecord 100, register 103
    // is record 3 and register 116 is not a record.
    if (reg >= info.regs.firstRecord && reg < info.regs.firstRecord + 16) {
      const int slot = reg - info.regs.firstRecord;
      return {group + " record " + std::to_string(slot), info.group, BlockDescription::Part::Record, slot};
    }
    // An inputs field of 0 means the group has no inputs block, so register 0 is never named as
    // one.
    if (info.regs.inputs != 0 && reg == info.regs.inputs)
      return {group + " inputs", info.group, BlockDescription::Part::Inputs, -1};
  }
  return {"register " + std::to_string(reg), ChannelGroup::None, BlockDescription::Part::Unknown, -1};
}

std::string_view KindName(ChannelGroup group, std::uint8_t code) {
  for (const KindCode& kind : KindCodes)
    if (kind.group == group && kind.code == code) return kind.name;
  return {};
}

bool SlotMarked(std::span<const std::uint8_t> header, int slot) {
  // The first four header bytes form a little-endian 32-bit mask with two bits per slot. A shorter
  // header, or a slot outside 0..15, counts as unmarked.
  if (header.size() < 4 || slot < 0 || slot >= 16) return false;
  const std::uint32_t mask =
      header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
  // Slot 3 reads bits 6 and 7, and either bit marks it. Header bytes 0x40,0,0,0 give mask 0x40, so
  // slot 3 is marked and slot 2 is not.
  return ((mask >> (2 * slot)) & 3u) != 0;
}

std::string RecordTag(ChannelGroup group, int slot, std::span<const std::uint8_t> record,
                      std::span<const std::uint8_t> header) {
  if (!SlotMarked(header, slot)) return "free";
  // An empty record is read as code 0, so it takes the name of the group's code-0 kind where one
  // exists.
  const std::uint8_t code = record.empty() ? 0 : record[0];
  const std::string_view name = KindName(group, code);
  // An unnamed code keeps its number, so temperature code 0 gives "kind (0)".
  return (name.empty() ? std::string("kind") : std::string(name)) + " (" + std::to_string(code) + ")";
}

}  // namespace velmo
