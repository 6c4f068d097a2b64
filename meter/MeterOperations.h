#pragma once
// The meter operations: the only way the run talks to the meter. Each moves one block image (or
// a channel group) with ReadRegs/WriteRegs over the caller's line, to the caller's address, and
// returns a result code; none shows or logs anything.
#include <cstdint>
#include <functional>
#include <string>

#include "common/ResultText.h"
#include "meter/BlockImages.h"
#include "meter/RegisterMap.h"
#include "modbus/LinkSettings.h"

namespace velmo {

class ModbusLink;

// The meter types this program configures.
inline constexpr std::uint16_t KnownMeterTypes[] = {306, 307, 308};
constexpr bool IsKnownMeterType(std::uint16_t type) {
  for (std::uint16_t known : KnownMeterTypes)
    if (known == type) return true;
  return false;
}

struct LocalDateTime {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int weekday = 0;  // 1 Monday .. 7 Sunday
};

using LocalClock = std::function<LocalDateTime()>;
LocalDateTime SystemLocalTime();

class MeterOperations {
 public:
  MeterOperations(ModbusLink& link, BlockImages& images, LocalClock clock = SystemLocalTime);

  // name: "ВЕЛМО-307", "ВЕЛМО-30x", "ID = 305". 0 also when the meter has no type register
  // (type number 0); UnknownMeterType for a type not in KnownMeterTypes.
  ResultCode IdentifyMeter(const LinkSettings& line, std::string& name);
  std::uint16_t MeterType() const;
  ResultCode ReadInterfaceVersion(const LinkSettings& line);
  // serial: the 8 characters of bytes 1..8 (codes U+0000..U+00FF), as UTF-8.
  ResultCode ReadSerialNumber(const LinkSettings& line, std::string& serial);

  ResultCode WriteHeatingSeason(const LinkSettings& line);
  ResultCode WriteMonthStart(const LinkSettings& line);
  ResultCode WriteArchiveObis(const LinkSettings& line);
  ResultCode WriteArchiveRecord(const LinkSettings& line);
  ResultCode WriteConfigDate(const LinkSettings& line);
  ResultCode WriteClock(const LinkSettings& line);
  ResultCode WritePressureUnit(const LinkSettings& line);
  ResultCode WriteHeatUnit(const LinkSettings& line);
  ResultCode WriteSubsystemCount(const LinkSettings& line);
  ResultCode WriteSubsystemTitles(const LinkSettings& line);
  // A channel group: header, the 16 records, then the input block where the group has one; the
  // first write that fails ends the group.
  ResultCode WriteChannels(const LinkSettings& line, ChannelGroup group);
  ResultCode WriteVolumeChannels(const LinkSettings& line) {
    return WriteChannels(line, ChannelGroup::Volume);
  }
  ResultCode WriteTemperatureChannels(const LinkSettings& line) {
    return WriteChannels(line, ChannelGroup::Temperature);
  }
  ResultCode WritePressureChannels(const LinkSettings& line) {
    return WriteChannels(line, ChannelGroup::Pressure);
  }
  ResultCode WriteMassChannels(const LinkSettings& line) { return WriteChannels(line, ChannelGroup::Mass); }
  ResultCode WriteEnergyChannels(const LinkSettings& line) {
    return WriteChannels(line, ChannelGroup::Energy);
  }
  ResultCode WriteConfigCode(const LinkSettings& line);

  void ResetBlockImages();

  // The subsystems ArchiveRecordImage's layout names (velmo::SubsystemCount).
  int SubsystemCount() const;

  BlockImages& Images() { return images_; }

 private:
  ModbusLink& link_;
  BlockImages& images_;
  LocalClock clock_;
};

}  // namespace velmo
