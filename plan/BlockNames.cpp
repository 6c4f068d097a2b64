#include "plan/BlockNames.h"

#include "document/FormatDescription.h"
#include "meter/RegisterMap.h"

namespace velmo {

namespace {

struct GroupInfo {
  ChannelGroup group;
  const char* name;
  const char* array;  // the document's array that fills the group
  const ChannelGroupRegisters& regs;
};

const GroupInfo Groups[] = {
    {ChannelGroup::Volume, "volume", "volumes", regs::VolumeGroup},
    {ChannelGroup::Temperature, "temperature", "temperatures", regs::TemperatureGroup},
    {ChannelGroup::Pressure, "pressure", "pressures", regs::PressureGroup},
    {ChannelGroup::Mass, "mass", "mass", regs::MassGroup},
    {ChannelGroup::Energy, "energy", "heats", regs::EnergyGroup},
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

}  // namespace

BlockDescription DescribeBlock(std::uint16_t reg) {
  for (const GeneralBlock& general : GeneralBlocks)
    if (general.block.reg == reg)
      return {general.name, ChannelGroup::None, BlockDescription::Part::General, -1};
  for (const GroupInfo& info : Groups) {
    const std::string group = info.name;
    if (reg == info.regs.header) return {group + " header", info.group, BlockDescription::Part::Header, -1};
    if (reg >= info.regs.firstRecord && reg < info.regs.firstRecord + 16) {
      const int slot = reg - info.regs.firstRecord;
      return {group + " record " + std::to_string(slot), info.group, BlockDescription::Part::Record, slot};
    }
    if (info.regs.inputs != 0 && reg == info.regs.inputs)
      return {group + " inputs", info.group, BlockDescription::Part::Inputs, -1};
  }
  return {"register " + std::to_string(reg), ChannelGroup::None, BlockDescription::Part::Unknown, -1};
}

std::string KindName(ChannelGroup group, std::uint8_t code) {
  // The kinds' rows of the format: a name stores its code, and a kind may store another code
  // for a flag it has set ("water_meter, power_check").
  for (const GroupInfo& info : Groups) {
    if (info.group != group) continue;
    const format::Member* array = format::FindMember(format::RootMembers(), info.array);
    if (array == nullptr) return {};
    for (const format::Kind& kind : array->kinds)
      for (std::size_t i = 0; i < kind.names.size() && i < kind.codes.size(); ++i)
        if (kind.codes[i] == code) return std::string(kind.names[i]);
    for (const format::Kind& kind : array->kinds)
      for (const format::Field& field : kind.fields)
        if (field.encoding == format::Encoding::SetIf && field.value == code && !kind.names.empty())
          return std::string(kind.names[0]) + ", " + std::string(field.member);
  }
  return {};
}

bool SlotMarked(std::span<const std::uint8_t> header, int slot) {
  if (header.size() < 4 || slot < 0 || slot >= 16) return false;
  const std::uint32_t mask =
      header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
  return ((mask >> (2 * slot)) & 3u) != 0;
}

std::string RecordTag(ChannelGroup group, int slot, std::span<const std::uint8_t> record,
                      std::span<const std::uint8_t> header) {
  if (!SlotMarked(header, slot)) return "free";
  const std::uint8_t code = record.empty() ? 0 : record[0];
  const std::string name = KindName(group, code);
  return (name.empty() ? std::string("kind") : name) + " (" + std::to_string(code) + ")";
}

}  // namespace velmo
