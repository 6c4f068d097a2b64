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
ResultCode ReadInto(ModbusLink& link, const LinkSettings& line, RegisterBlock block,
                    std::array<std::uint8_t, N>& image) {
  std::array<std::uint8_t, MaxReplyData> reply{};
  std::uint16_t count = block.count;
  const ResultCode result = link.ReadRegs(line, block.reg, count, reply.data(), reply.size());
  if (result != 0) return result;
  std::copy_n(reply.begin(), std::min<std::size_t>({count, reply.size(), N}), image.begin());
  return 0;
}

ResultCode WriteBlock(ModbusLink& link, const LinkSettings& line, std::uint16_t reg, std::uint16_t count,
                      std::span<const std::uint8_t> bytes) {
  // The register map's static checks make this hold for every block; a channel record's span is
  // cut from its records image by the same counts.
  if (bytes.size() < 2u * count) return results::BadParameter;
  return link.WriteRegs(line, reg, count, bytes.data());
}

template <std::size_t N>
ResultCode WriteImage(ModbusLink& link, const LinkSettings& line, RegisterBlock block,
                      const std::array<std::uint8_t, N>& image) {
  return WriteBlock(link, line, block.reg, block.count, image);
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

ResultCode MeterOperations::IdentifyMeter(const LinkSettings& line, std::string& name) {
  name = "ВЕЛМО-30x";
  const ResultCode result = ReadInto(link_, line, regs::MeterType, images_.IdentImage);
  if (result == results::IllegalAddress) {
    // Exception 2 (illegal data address): a meter without the type register. It is identified
    // as type 0, which the run then refuses with a message of its own.
    images_.IdentImage = {};
    return 0;
  }
  if (result != 0) return result;
  const std::uint16_t type = MeterType();
  if (IsKnownMeterType(type)) {
    name = "ВЕЛМО-" + std::to_string(type);
    return 0;
  }
  name = "ID = " + std::to_string(type);
  return results::UnknownMeterType;
}

std::uint16_t MeterOperations::MeterType() const {
  return static_cast<std::uint16_t>(images_.IdentImage[0] | images_.IdentImage[1] << 8);
}

ResultCode MeterOperations::ReadInterfaceVersion(const LinkSettings& line) {
  return ReadInto(link_, line, regs::InterfaceVersion, images_.VersionImage);
}

ResultCode MeterOperations::ReadSerialNumber(const LinkSettings& line, std::string& serial) {
  serial.clear();
  // A reply shorter than 9 data bytes is taken as it comes: the characters it does not reach
  // are those the image held before. The number is only shown and logged, and a meter that
  // answers its one register literally must not stop the commissioning.
  if (ResultCode result = ReadInto(link_, line, regs::SerialNumber, images_.SerialImage)) return result;
  for (std::size_t i = 1; i <= 8; ++i) AppendUtf8(serial, images_.SerialImage[i]);
  return 0;
}

ResultCode MeterOperations::WriteHeatingSeason(const LinkSettings& line) {
  return WriteImage(link_, line, regs::HeatingSeason, images_.HeatingSeasonImage);
}

ResultCode MeterOperations::WriteMonthStart(const LinkSettings& line) {
  // The day is one byte; its register carries it as a u16, so the second byte is always 0.
  const std::array<std::uint8_t, 2> reg = {images_.MonthStartImage[0], 0};
  return WriteImage(link_, line, regs::MonthStart, reg);
}

ResultCode MeterOperations::WriteArchiveObis(const LinkSettings& line) {
  return WriteImage(link_, line, regs::ArchiveObis, images_.ObisImage);
}

ResultCode MeterOperations::WriteArchiveRecord(const LinkSettings& line) {
  return WriteImage(link_, line, regs::ArchiveRecord, images_.ArchiveRecordImage);
}

ResultCode MeterOperations::WriteConfigDate(const LinkSettings& line) {
  const LocalDateTime now = clock_();
  auto& image = images_.ConfigDateImage;
  image[ConfigDateBytes::Hour] = static_cast<std::uint8_t>(now.hour);
  image[ConfigDateBytes::Day] = static_cast<std::uint8_t>(now.day);
  image[ConfigDateBytes::Month] = static_cast<std::uint8_t>(now.month);
  // One byte for the year: its low 8 bits (2025 gives 233), not the two-digit form.
  image[ConfigDateBytes::Year] = static_cast<std::uint8_t>(now.year & 0xFF);
  return WriteImage(link_, line, regs::ConfigDate, image);
}

ResultCode MeterOperations::WriteClock(const LinkSettings& line) {
  const LocalDateTime now = clock_();
  auto& image = images_.ClockImage;
  image[ClockBytes::Second] = static_cast<std::uint8_t>(now.second);
  image[ClockBytes::Minute] = static_cast<std::uint8_t>(now.minute);
  image[ClockBytes::Hour] = static_cast<std::uint8_t>(now.hour);
  image[ClockBytes::Day] = static_cast<std::uint8_t>(now.day);
  image[ClockBytes::Weekday] = static_cast<std::uint8_t>(now.weekday);
  image[ClockBytes::Month] = static_cast<std::uint8_t>(now.month);
  PutU16(image, ClockBytes::Year, static_cast<std::uint16_t>(now.year));
  return WriteImage(link_, line, regs::Clock, image);
}

ResultCode MeterOperations::WritePressureUnit(const LinkSettings& line) {
  return WriteImage(link_, line, regs::PressureUnit, images_.PressureUnitImage);
}

ResultCode MeterOperations::WriteHeatUnit(const LinkSettings& line) {
  return WriteImage(link_, line, regs::HeatUnit, images_.HeatUnitImage);
}

int MeterOperations::SubsystemCount() const { return velmo::SubsystemCount(images_.ArchiveRecordImage); }

ResultCode MeterOperations::WriteSubsystemCount(const LinkSettings& line) {
  PutU16(images_.SubsystemCountImage, 0, static_cast<std::uint16_t>(SubsystemCount()));
  return WriteImage(link_, line, regs::SubsystemCount, images_.SubsystemCountImage);
}

ResultCode MeterOperations::WriteSubsystemTitles(const LinkSettings& line) {
  return WriteImage(link_, line, regs::SubsystemTitles, images_.TitlesImage);
}

ResultCode MeterOperations::WriteChannels(const LinkSettings& line, ChannelGroup group) {
  const ChannelGroupRow& row = RowOf(group);
  const ChannelGroupImages images = images_.Channels.Of(group);
  if (ResultCode r = WriteBlock(link_, line, row.header, regs::ChannelHeaderCount, images.header)) return r;
  for (std::uint16_t slot = 0; slot < ChannelSlots; ++slot)
    if (ResultCode r =
            WriteBlock(link_, line, static_cast<std::uint16_t>(row.firstRecord + slot), row.recordCount,
                       images.records.subspan(slot * row.RecordSize(), row.RecordSize())))
      return r;
  if (row.HasInputs())
    if (ResultCode r = WriteBlock(link_, line, row.inputs, row.inputCount, images.inputs)) return r;
  return 0;
}

ResultCode MeterOperations::WriteConfigCode(const LinkSettings& line) {
  return WriteImage(link_, line, regs::ConfigCode, images_.ConfigCodeImage);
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
