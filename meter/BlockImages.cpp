#include "meter/BlockImages.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/CodePage.h"
#include "common/SingleFloat.h"
#include "common/TextUtils.h"
#include "common/Unicode.h"

namespace velmo {

namespace {

// The bytes of one field; a field that does not fit its record is a mistake in our own tables,
// never something a document can cause, so it is an exception rather than a quiet clip.
ImageBytes FieldOf(ImageBytes record, std::size_t offset, std::size_t width) {
  if (offset > record.size() || width > record.size() - offset)
    throw std::out_of_range("channel field outside its record");
  return record.subspan(offset, width);
}

std::string DigitsForm(std::size_t count) {
  // Russian plural: 2, 3, 4 "цифры"; 5 and up "цифр".
  const bool few = count % 10 >= 2 && count % 10 <= 4 && (count % 100 < 12 || count % 100 > 14);
  return std::to_string(count) + (few ? " шестнадцатеричных цифры" : " шестнадцатеричных цифр");
}

}  // namespace

ImageBytes RecordOf(ImageBytes image, std::size_t index, std::size_t size) {
  if (size == 0 || index >= image.size() / size) throw std::out_of_range("channel record outside its image");
  return image.subspan(index * size, size);
}

void MarkSlot(std::span<std::uint8_t, 4> header, std::size_t slot) {
  if (slot >= ChannelSlots) throw std::out_of_range("channel slot outside the header");
  const std::size_t bit = 2 * slot;
  header[bit / 8] = static_cast<std::uint8_t>(header[bit / 8] | (3u << (bit % 8)));
}

void StoreText(ImageBytes record, std::size_t offset, std::size_t width, std::string_view text, bool redecode,
               const CodePage& codePage) {
  ImageBytes field = FieldOf(record, offset, width);
  const std::string bytes = codePage.ToBytes(redecode ? codePage.Redecode(text) : std::string(text));
  // A text longer than its field is cut to the field; the document limits texts to their
  // width, and a cut text is then treated as one that fits exactly.
  const std::size_t length = std::min(bytes.size(), width);
  std::copy_n(bytes.begin(), length, field.begin());
  // The terminating zero: inside the field for a shorter text, otherwise in the first byte of
  // the next field, but only where the record still has one.
  if (offset + length < record.size()) record[offset + length] = 0;
}

void StoreDigits(ImageBytes record, std::size_t offset, std::size_t count, std::string_view digits,
                 std::string_view where) {
  ImageBytes field = FieldOf(record, offset, count);
  for (std::size_t k = 0; k < count; ++k) {
    const int value = k < digits.size() ? HexDigitValue(digits[k]) : -1;
    if (value < 0)
      throw ConversionError("Неверное значение num_of_chan \"" + EscapeControls(digits) + "\" (" +
                            std::string(where) + "): нужно " + DigitsForm(count));
    field[k] = static_cast<std::uint8_t>(value);
  }
}

void StoreF32(ImageBytes record, std::size_t offset, double value) {
  ImageBytes field = FieldOf(record, offset, 4);
  const auto bits = std::bit_cast<std::uint32_t>(ToSingle(value));
  for (std::size_t i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void StoreU8(ImageBytes record, std::size_t offset, std::int64_t value) {
  FieldOf(record, offset, 1)[0] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint8_t ArchiveCombinationCode(std::string_view calcAverage, std::string_view where) {
  // Two digits are the form ("1A"); anything that still reads as a 32-bit hexadecimal number
  // is taken too and its low 8 bits kept, so a longer but valid value does not stop a run.
  const std::optional<std::uint32_t> value = HexNumber(calcAverage);
  if (!value)
    throw ConversionError("Неверное значение calc_average \"" + EscapeControls(calcAverage) + "\" (" +
                          std::string(where) + "): нужно шестнадцатеричное число вида \"1A\"");
  return static_cast<std::uint8_t>(*value & 0xFF);
}

std::uint8_t AccuracyClassLetter(std::string_view devicePrec) {
  return static_cast<std::uint8_t>(FirstUtf16Unit(devicePrec) & 0xFF);
}

ChannelGroupImages ChannelImages::Of(ChannelGroup group) {
  switch (group) {
    case ChannelGroup::Volume:
      return {VolumeHeader, VolumeRecords, VolumeInputs};
    case ChannelGroup::Temperature:
      return {TemperatureHeader, TemperatureRecords, TemperatureInputs};
    case ChannelGroup::Pressure:
      return {PressureHeader, PressureRecords, PressureInputs};
    case ChannelGroup::Mass:
      return {MassHeader, MassRecords, {}};
    case ChannelGroup::Energy:
      return {EnergyHeader, EnergyRecords, {}};
  }
  throw std::out_of_range("no such channel group");
}

int SubsystemCount(std::span<const std::uint8_t> archiveRecord) {
  int count = 0;
  for (std::size_t i = 1; i < archiveRecord.size(); ++i) {
    const std::uint8_t b = archiveRecord[i];
    if (b == 0xFF) break;
    if (b == 0xC0) ++count;
  }
  return count;
}

}  // namespace velmo
