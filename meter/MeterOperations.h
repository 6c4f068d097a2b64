#pragma once
// The meter operations: the only way the run talks to the meter. Each moves one block image (or
// a channel group) with ReadRegs/WriteRegs at the link's DeviceAddress and returns a result code;
// none shows or logs anything.
#include <cstdint>
#include <functional>
#include <string>

#include "common/ResultText.h"
#include "meter/BlockImages.h"

namespace velmo {

class ModbusLink;

struct LocalDateTime {
  int year = 0;     // four digits
  int month = 0;    // 1..12
  int day = 0;      // 1..31
  int hour = 0;     // 0..23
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
  // (type number 0); -100 for an unknown type.
  ResultCode IdentifyMeter(std::string& name);
  std::uint16_t MeterType() const;
  ResultCode ReadInterfaceVersion();
  // serial: the 8 characters of bytes 1..8 (codes U+0000..U+00FF), as UTF-8.
  ResultCode ReadSerialNumber(std::string& serial);

  ResultCode WriteHeatingSeason();
  ResultCode WriteMonthStart();
  ResultCode WriteArchiveObis();
  ResultCode WriteArchiveRecord();
  ResultCode WriteConfigDate();
  ResultCode WriteClock();
  ResultCode WritePressureUnit();
  ResultCode WriteHeatUnit();
  ResultCode WriteSubsystemCount();
  ResultCode WriteSubsystemTitles();
  ResultCode WriteVolumeChannels();
  ResultCode WriteTemperatureChannels();
  ResultCode WritePressureChannels();
  ResultCode WriteMassChannels();
  ResultCode WriteEnergyChannels();
  ResultCode WriteConfigCode();

  void ResetBlockImages();

  // The count of 0xC0 bytes before the first 0xFF among ArchiveRecordImage bytes 1..55.
  int SubsystemCount() const;

  BlockImages& Images() { return images_; }

 private:
  ModbusLink& link_;
  BlockImages& images_;
  LocalClock clock_;
};

}  // namespace velmo
