/*
 * Reads the values of the general blocks from their raw bytes, using the offsets and encodings the
 * format description gives for each member path, or the fixed offsets of the block images. Every
 * number comes through LittleEndian, which treats missing bytes as zero, so a short or empty block
 * yields zeros rather than failing. Texts come through FieldText and the caller's code page.
 */
#include "plan/GeneralBlockValues.h"

#include "common/CodePage.h"
#include "document/FormatDescription.h"
#include "meter/BlockImages.h"

namespace velmo {

namespace {

// The value of the document member `path` as its block stores it.
std::uint32_t Stored(BlockBytes block, std::string_view path) {
  // The path must name a block field. The width follows from its encoding, and any encoding but U8
  // and U16 is read as 4 bytes.
  const format::BlockField& field = *format::FindBlockField(path);
  switch (field.encoding) {
    case format::Encoding::U8:
      return LittleEndian(block, field.offset, 1);
    case format::Encoding::U16:
      return LittleEndian(block, field.offset, 2);
    default:
      return LittleEndian(block, field.offset, 4);
  }
}

UnitValue Unit(BlockBytes block, std::string_view path) {
  const unsigned code = Stored(block, path);
  const auto names = format::FindBlockField(path)->valueNames;
  // A code past the end of the format's value names gives an empty name, with the code kept.
  return {code, code < names.size() ? names[code] : std::string_view()};
}

// Only trailing zeros go: {1, 0, 2, 0, 0} becomes {1, 0, 2}, and an all-zero block becomes empty.
std::vector<std::uint8_t> WithoutZeroFill(BlockBytes bytes) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

}  // namespace

std::uint32_t LittleEndian(BlockBytes block, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  // Bytes past the block's end add nothing: block {34 12} read at 0 with width 4 gives 0x1234.
  for (std::size_t i = 0; i < width; ++i)
    if (at + i < block.size()) value |= static_cast<std::uint32_t>(block[at + i]) << (8 * i);
  return value;
}

std::string FieldText(BlockBytes block, std::size_t at, std::size_t width, const CodePage& codePage) {
  // Copying stops at the width, the block's end or the first zero byte, whichever comes first.
  std::string bytes;
  for (std::size_t i = at; i < at + width && i < block.size() && block[i] != 0; ++i)
    bytes += static_cast<char>(block[i]);
  return codePage.FromBytes(bytes);
}

HeatingSeasonValues ReadHeatingSeason(BlockBytes block) {
  return {Stored(block, "cold_source.start_heat_day"), Stored(block, "cold_source.start_heat_month"),
          Stored(block, "cold_source.stop_heat_day"),  Stored(block, "cold_source.stop_heat_month"),
          Stored(block, "cold_source.heat_thi"),       Stored(block, "cold_source.summer_thi")};
}

unsigned ReadMonthStart(BlockBytes block) { return Stored(block, "month_start"); }

std::vector<std::uint8_t> ReadArchiveLayout(BlockBytes block) {
  // subspan(1) needs at least one byte, so an empty block is passed on as it is.
  return WithoutZeroFill(block.empty() ? block : block.subspan(1));
}

std::vector<std::uint8_t> ReadArchiveObis(BlockBytes block) { return WithoutZeroFill(block); }

ConfigDateValues ReadConfigDate(BlockBytes block) {
  const auto at = [block](std::size_t i) { return LittleEndian(block, i, 1); };
  return {at(ConfigDateBytes::Hour), at(ConfigDateBytes::Day), at(ConfigDateBytes::Month),
          at(ConfigDateBytes::Year)};
}

ClockValues ReadClock(BlockBytes block) {
  // Every field is one byte except the year, which is read as two bytes from ClockBytes::Year.
  const auto at = [block](std::size_t i) { return LittleEndian(block, i, 1); };
  return {at(ClockBytes::Second),
          at(ClockBytes::Minute),
          at(ClockBytes::Hour),
          at(ClockBytes::Day),
          at(ClockBytes::Weekday),
          at(ClockBytes::Month),
          LittleEndian(block, ClockBytes::Year, 2)};
}

UnitValue ReadPressureUnit(BlockBytes block) { return Unit(block, "pressure_unit"); }
UnitValue ReadHeatUnit(BlockBytes block) { return Unit(block, "heat_unit"); }

unsigned ReadSubsystemCount(BlockBytes block) { return LittleEndian(block, 0, 2); }

std::vector<SubsystemTitle> ReadSubsystemTitles(BlockBytes block, const CodePage& codePage) {
  std::vector<SubsystemTitle> titles;
  // Slots are counted by rounding the block size up, so a last partial slot is read up to the
  // block's end. Numbers follow slot position, so titles after an empty slot keep the gap, as in 1
  // and 3.
  for (std::size_t slot = 0; slot * SubsystemTitleWidth < block.size(); ++slot) {
    std::string title = FieldText(block, slot * SubsystemTitleWidth, SubsystemTitleWidth, codePage);
    if (!title.empty()) titles.push_back({slot + 1, std::move(title)});
  }
  return titles;
}

std::uint32_t ReadConfigCode(BlockBytes block) { return Stored(block, "code_num"); }

}  // namespace velmo
