#pragma once
// What the general blocks a run writes hold, read back from their bytes: one reading of every
// block for the dump's summary and the customer's protocol, which each tell it in their own
// words. A field sits where the format (FindBlockField) or the block images (ClockBytes,
// ConfigDateBytes, SubsystemTitleWidth) put it; bytes past the end of a short block read as zero.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

class CodePage;

using BlockBytes = std::span<const std::uint8_t>;

struct HeatingSeasonValues {
  unsigned startDay = 0, startMonth = 0, stopDay = 0, stopMonth = 0;
  std::uint32_t heatThi = 0, summerThi = 0;  // the singles' bits
};
HeatingSeasonValues ReadHeatingSeason(BlockBytes block);

unsigned ReadMonthStart(BlockBytes block);

// The archive record's layout: the bytes after the meter's own byte 0, the zero fill cut off.
std::vector<std::uint8_t> ReadArchiveLayout(BlockBytes block);
// The archive's OBIS codes: the block's bytes, the zero fill cut off.
std::vector<std::uint8_t> ReadArchiveObis(BlockBytes block);

struct ConfigDateValues {
  unsigned hour = 0, day = 0, month = 0;
  unsigned yearByte = 0;  // the meter keeps the year's low 8 bits
};
ConfigDateValues ReadConfigDate(BlockBytes block);

struct ClockValues {
  unsigned second = 0, minute = 0, hour = 0, day = 0, weekday = 0, month = 0, year = 0;
};
ClockValues ReadClock(BlockBytes block);

struct UnitValue {
  unsigned code = 0;
  std::string_view name;  // what the format says the code stands for; empty when it names none
};
UnitValue ReadPressureUnit(BlockBytes block);
UnitValue ReadHeatUnit(BlockBytes block);

unsigned ReadSubsystemCount(BlockBytes block);

struct SubsystemTitle {
  std::size_t number = 0;  // from 1
  std::string title;       // UTF-8
};
// The titles that are not empty, in slot order; each slot's bytes end at its first zero.
std::vector<SubsystemTitle> ReadSubsystemTitles(BlockBytes block, const CodePage& codePage);

std::uint32_t ReadConfigCode(BlockBytes block);

// A text field of the meter: `width` bytes from `at` in its code page, ended by a zero byte when
// shorter, as UTF-8.
std::string FieldText(BlockBytes block, std::size_t at, std::size_t width, const CodePage& codePage);

// A little-endian number of `width` bytes (1 to 4) from `at`.
std::uint32_t LittleEndian(BlockBytes block, std::size_t at, std::size_t width);

}  // namespace velmo
