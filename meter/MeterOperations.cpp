#include "meter/MeterOperations.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <span>

#include "common/Unicode.h"
#include "meter/BlockImages.h"
#include "meter/RegisterMap.h"
#include "modbus/ModbusLink.h"
#include "platform/LocalTime.h"

namespace velmo {

namespace {

// A reply carries at most 255 data bytes (its byte count is one byte).
constexpr std::size_t MaxReplyData = 255;

// Reads a block into a local buffer first and copies only what the image holds: the meter
// decides how many bytes it sends, the image's size is ours. A failed read leaves the image
// as it was; a short reply changes only the bytes it reaches.
template <std::size_t N>
ResultCode ReadInto(ModbusLink& link, RegisterBlock block, std::array<std::uint8_t, N>& image) {
  std::array<std::uint8_t, MaxReplyData> reply{};
  std::uint16_t count = block.count;
  const ResultCode result = link.ReadRegs(link.DeviceAddress, block.reg, count, reply.data(), reply.size());
  if (result != 0) return result;
  std::copy_n(reply.begin(), std::min<std::size_t>({count, reply.size(), N}), image.begin());
  return 0;
}

ResultCode WriteBlock(ModbusLink& link, std::uint16_t reg, std::uint16_t count,
                      std::span<const std::uint8_t> bytes) {
  // The register map's static checks make this hold for every block; a channel record's span is
  // cut from its records image by the same counts.
  if (bytes.size() < 2u * count) return -6;
  return link.WriteRegs(link.DeviceAddress, reg, count, bytes.data());
}

template <std::size_t N>
ResultCode WriteImage(ModbusLink& link, RegisterBlock block, const std::array<std::uint8_t, N>& image) {
  return WriteBlock(link, block.reg, block.count, image);
}

// Header, the 16 records at firstRecord + slot, then the input block where the group has one.
// The first write that fails ends the group: nothing after it is sent.
ResultCode WriteGroup(ModbusLink& link, const ChannelGroupRegisters& group,
                      std::span<const std::uint8_t> header, std::span<const std::uint8_t> records,
                      std::span<const std::uint8_t> inputs) {
  if (ResultCode r = WriteBlock(link, group.header, regs::ChannelHeaderCount, header)) return r;
  const std::size_t recordSize = 2u * group.recordCount;
  for (std::uint16_t slot = 0; slot < ChannelSlots; ++slot)
    if (ResultCode r = WriteBlock(link, static_cast<std::uint16_t>(group.firstRecord + slot),
                                  group.recordCount, records.subspan(slot * recordSize, recordSize)))
      return r;
  if (group.inputs != 0)
    if (ResultCode r = WriteBlock(link, group.inputs, group.inputCount, inputs)) return r;
  return 0;
}

}  // namespace

LocalDateTime SystemLocalTime() {
  const std::tm local = LocalTimeOf(std::time(nullptr));
  LocalDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.weekday = local.tm_wday == 0 ? 7 : local.tm_wday;  // the meter counts Monday 1 .. Sunday 7
  return t;
}

MeterOperations::MeterOperations(ModbusLink& link, BlockImages& images, LocalClock clock)
    : link_(link), images_(images), clock_(std::move(clock)) {}

ResultCode MeterOperations::IdentifyMeter(std::string& name) {
  name = "ВЕЛМО-30x";
  const ResultCode result = ReadInto(link_, regs::MeterType, images_.IdentImage);
  if (result == 32) {
    // Exception 2 (illegal data address): a meter without the type register. It is identified
    // as type 0, which the run then refuses with a message of its own.
    images_.IdentImage = {};
    return 0;
  }
  if (result != 0) return result;
  const std::uint16_t type = MeterType();
  if (type == 306 || type == 307 || type == 308) {
    name = "ВЕЛМО-" + std::to_string(type);
    return 0;
  }
  name = "ID = " + std::to_string(type);
  return -100;
}

std::uint16_t MeterOperations::MeterType() const {
  return static_cast<std::uint16_t>(images_.IdentImage[0] | images_.IdentImage[1] << 8);
}

ResultCode MeterOperations::ReadInterfaceVersion() {
  return ReadInto(link_, regs::InterfaceVersion, images_.VersionImage);
}

ResultCode MeterOperations::ReadSerialNumber(std::string& serial) {
  serial.clear();
  // A reply shorter than 9 data bytes is taken as it comes: the characters it does not reach
  // are those the image held before. The number is only shown and logged, and a meter that
  // answers its one register literally must not stop the commissioning.
  if (ResultCode result = ReadInto(link_, regs::SerialNumber, images_.SerialImage)) return result;
  for (std::size_t i = 1; i <= 8; ++i) AppendUtf8(serial, images_.SerialImage[i]);
  return 0;
}

ResultCode MeterOperations::WriteHeatingSeason() {
  return WriteImage(link_, regs::HeatingSeason, images_.HeatingSeasonImage);
}

ResultCode MeterOperations::WriteMonthStart() {
  // The day is one byte; its register carries it as a u16, so the second byte is always 0.
  const std::array<std::uint8_t, 2> reg = {images_.MonthStartImage[0], 0};
  return WriteImage(link_, regs::MonthStart, reg);
}

ResultCode MeterOperations::WriteArchiveObis() {
  return WriteImage(link_, regs::ArchiveObis, images_.ObisImage);
}

ResultCode MeterOperations::WriteArchiveRecord() {
  return WriteImage(link_, regs::ArchiveRecord, images_.ArchiveRecordImage);
}

ResultCode MeterOperations::WriteConfigDate() {
  const LocalDateTime now = clock_();
  auto& image = images_.ConfigDateImage;
  image[0] = static_cast<std::uint8_t>(now.hour);
  image[1] = static_cast<std::uint8_t>(now.day);
  image[2] = static_cast<std::uint8_t>(now.month);
  // One byte for the year: its low 8 bits (2025 gives 233), not the two-digit form.
  image[3] = static_cast<std::uint8_t>(now.year & 0xFF);
  return WriteImage(link_, regs::ConfigDate, image);
}

ResultCode MeterOperations::WriteClock() {
  const LocalDateTime now = clock_();
  auto& image = images_.ClockImage;
  image[0] = static_cast<std::uint8_t>(now.second);
  image[1] = static_cast<std::uint8_t>(now.minute);
  image[2] = static_cast<std::uint8_t>(now.hour);
  image[3] = static_cast<std::uint8_t>(now.day);
  image[4] = static_cast<std::uint8_t>(now.weekday);
  image[5] = static_cast<std::uint8_t>(now.month);
  PutU16(image, 6, static_cast<std::uint16_t>(now.year));
  return WriteImage(link_, regs::Clock, image);
}

ResultCode MeterOperations::WritePressureUnit() {
  return WriteImage(link_, regs::PressureUnit, images_.PressureUnitImage);
}

ResultCode MeterOperations::WriteHeatUnit() {
  return WriteImage(link_, regs::HeatUnit, images_.HeatUnitImage);
}

int MeterOperations::SubsystemCount() const {
  int count = 0;
  for (std::size_t i = 1; i < images_.ArchiveRecordImage.size(); ++i) {
    const std::uint8_t b = images_.ArchiveRecordImage[i];
    if (b == 0xFF) break;
    if (b == 0xC0) ++count;
  }
  return count;
}

ResultCode MeterOperations::WriteSubsystemCount() {
  PutU16(images_.SubsystemCountImage, 0, static_cast<std::uint16_t>(SubsystemCount()));
  return WriteImage(link_, regs::SubsystemCount, images_.SubsystemCountImage);
}

ResultCode MeterOperations::WriteSubsystemTitles() {
  return WriteImage(link_, regs::SubsystemTitles, images_.TitlesImage);
}

ResultCode MeterOperations::WriteVolumeChannels() {
  const ChannelImages& c = images_.Channels;
  return WriteGroup(link_, regs::VolumeGroup, c.VolumeHeader, c.VolumeRecords, c.VolumeInputs);
}

ResultCode MeterOperations::WriteTemperatureChannels() {
  const ChannelImages& c = images_.Channels;
  return WriteGroup(link_, regs::TemperatureGroup, c.TemperatureHeader, c.TemperatureRecords,
                    c.TemperatureInputs);
}

ResultCode MeterOperations::WritePressureChannels() {
  const ChannelImages& c = images_.Channels;
  return WriteGroup(link_, regs::PressureGroup, c.PressureHeader, c.PressureRecords, c.PressureInputs);
}

ResultCode MeterOperations::WriteMassChannels() {
  const ChannelImages& c = images_.Channels;
  return WriteGroup(link_, regs::MassGroup, c.MassHeader, c.MassRecords, {});
}

ResultCode MeterOperations::WriteEnergyChannels() {
  const ChannelImages& c = images_.Channels;
  return WriteGroup(link_, regs::EnergyGroup, c.EnergyHeader, c.EnergyRecords, {});
}

ResultCode MeterOperations::WriteConfigCode() {
  return WriteImage(link_, regs::ConfigCode, images_.ConfigCodeImage);
}

void MeterOperations::ResetBlockImages() {
  // The season from 15 September to 15 May, both cold-source temperatures 5.0: what a document
  // without cold_source sends. The end comes first in the block.
  images_.HeatingSeasonImage = {15, 5, 15, 9, 0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0xA0, 0x40};
  images_.TitlesImage = {};
  images_.Channels.Reset();
  // Everything else keeps its content until the run fills it again.
}

}  // namespace velmo
