#pragma once
// Every block image, holding its block exactly as it travels on the wire, and the encoders that
// fill them. The images live as long as the program; ResetBlockImages prepares them before
// every run. Numbers inside are little-endian.
//
// A channel group's images are a 32-bit slot mask (header), 16 channel records and, for
// volumes, temperatures and pressures, six input records (one per meter input 0..5), each
// sized by the group's row of the register map.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "meter/RegisterMap.h"

namespace velmo {

class CodePage;

// A channel group's images, sized by its row of the register map.
using ChannelHeaderImage = std::array<std::uint8_t, 2 * regs::ChannelHeaderCount>;
template <ChannelGroup G>
using ChannelRecordsImage = std::array<std::uint8_t, ChannelSlots * RowOf(G).RecordSize()>;
template <ChannelGroup G>
using ChannelInputsImage = std::array<std::uint8_t, MeterInputs * RowOf(G).InputSize()>;

inline constexpr std::size_t VolumeRecordSize = RowOf(ChannelGroup::Volume).RecordSize();
inline constexpr std::size_t VolumeInputSize = RowOf(ChannelGroup::Volume).InputSize();
inline constexpr std::size_t TemperatureRecordSize = RowOf(ChannelGroup::Temperature).RecordSize();
inline constexpr std::size_t TemperatureInputSize = RowOf(ChannelGroup::Temperature).InputSize();
inline constexpr std::size_t PressureRecordSize = RowOf(ChannelGroup::Pressure).RecordSize();
inline constexpr std::size_t PressureInputSize = RowOf(ChannelGroup::Pressure).InputSize();
inline constexpr std::size_t MassRecordSize = RowOf(ChannelGroup::Mass).RecordSize();
inline constexpr std::size_t EnergyRecordSize = RowOf(ChannelGroup::Energy).RecordSize();

// The images of one group; `inputs` is empty for a group without an input block.
struct ChannelGroupImages {
  std::span<std::uint8_t, 2 * regs::ChannelHeaderCount> header;
  std::span<std::uint8_t> records, inputs;
};

struct ChannelImages {
  ChannelHeaderImage VolumeHeader{};
  ChannelRecordsImage<ChannelGroup::Volume> VolumeRecords{};
  ChannelInputsImage<ChannelGroup::Volume> VolumeInputs{};

  ChannelHeaderImage TemperatureHeader{};
  ChannelRecordsImage<ChannelGroup::Temperature> TemperatureRecords{};
  ChannelInputsImage<ChannelGroup::Temperature> TemperatureInputs{};

  ChannelHeaderImage PressureHeader{};
  ChannelRecordsImage<ChannelGroup::Pressure> PressureRecords{};
  ChannelInputsImage<ChannelGroup::Pressure> PressureInputs{};

  ChannelHeaderImage MassHeader{};
  ChannelRecordsImage<ChannelGroup::Mass> MassRecords{};

  ChannelHeaderImage EnergyHeader{};
  ChannelRecordsImage<ChannelGroup::Energy> EnergyRecords{};

  // The images of the group, as its row lays them out.
  ChannelGroupImages Of(ChannelGroup group);

  // Every byte of every channel image to zero.
  void Reset() { *this = ChannelImages{}; }
};

// The subsystem titles block: one slot of this many bytes per subsystem.
inline constexpr std::size_t SubsystemTitleWidth = 10;

// Where WriteClock and WriteConfigDate put each part of the local time.
struct ClockBytes {
  static constexpr std::size_t Second = 0, Minute = 1, Hour = 2, Day = 3, Weekday = 4, Month = 5;
  static constexpr std::size_t Year = 6;  // u16
};
struct ConfigDateBytes {
  static constexpr std::size_t Hour = 0, Day = 1, Month = 2;
  static constexpr std::size_t Year = 3;  // the low 8 bits of the year
};

template <std::uint16_t Registers>
using BlockImage = std::array<std::uint8_t, 2u * Registers>;

struct BlockImages {
  std::array<std::uint8_t, 2> IdentImage{};     // 1800, read: meter type number, u16
  std::array<std::uint8_t, 2> VersionImage{};   // 1801, read: interface version A.B
  std::array<std::uint8_t, 255> SerialImage{};  // 257, read: byte 0 unused, bytes 1..8 the serial number
  // Each written block exactly as long as its block: a write can never send bytes from outside one.
  BlockImage<regs::HeatingSeason.count> HeatingSeasonImage{};
  BlockImage<regs::MonthStart.count> MonthStartImage{};
  BlockImage<regs::ArchiveObis.count> ObisImage{};
  BlockImage<regs::ArchiveRecord.count> ArchiveRecordImage{};  // byte 0 is the meter's
  BlockImage<regs::ConfigDate.count> ConfigDateImage{};
  BlockImage<regs::Clock.count> ClockImage{};
  BlockImage<regs::PressureUnit.count> PressureUnitImage{};
  BlockImage<regs::HeatUnit.count> HeatUnitImage{};
  BlockImage<regs::SubsystemCount.count> SubsystemCountImage{};
  BlockImage<regs::SubsystemTitles.count> TitlesImage{};  // slots of SubsystemTitleWidth bytes
  BlockImage<regs::ConfigCode.count> ConfigCodeImage{};
  ChannelImages Channels;
};

// ---- Field encoders ----
// Each is handed the image (or one record of it) it writes into and checks every field against
// its bounds, so a field can never spill into a neighbouring record or past the end of an image.

using ImageBytes = std::span<std::uint8_t>;

// A conversion of a document text that fails (a string of digits, calc_average): the run does
// not detect it itself; it reaches the front end's general error handler. The message names the
// member, the value and the expected form.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whole numbers, little-endian.
inline void PutU16(ImageBytes image, std::size_t offset, std::uint16_t value) {
  image[offset] = static_cast<std::uint8_t>(value);
  image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(ImageBytes image, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Record `index` of `size` bytes within an image; throws std::out_of_range when it does not fit.
ImageBytes RecordOf(ImageBytes image, std::size_t index, std::size_t size);

// Slot i owns bits 2i and 2i+1 of the 32-bit little-endian header; a description taken into
// the slot sets both. Marking a slot twice changes nothing.
void MarkSlot(std::span<std::uint8_t, 4> header, std::size_t slot);

// The text field rule. The text (UTF-8; re-decoded first when `redecode`) goes to the code
// page, one byte per character, and is stored from `offset` on, followed by one zero byte.
// A text as long as its field fills it and its zero lands in the first byte of the next field,
// which every kind that uses that field writes afterwards; a longer text is cut to the field's
// width and then behaves the same. The zero is dropped when the field ends the record.
// Bytes of the field behind the zero keep what they held.
void StoreText(ImageBytes record, std::size_t offset, std::size_t width, std::string_view text, bool redecode,
               const CodePage& codePage);

// `count` digit bytes from the first `count` characters of `digits`, each one hexadecimal digit
// in either case; further characters are ignored. Throws ConversionError for a string that is
// too short or a character that is not a hexadecimal digit; `where` names the description in
// the message (for example "averageV, volumes, элемент 3").
void StoreDigits(ImageBytes record, std::size_t offset, std::size_t count, std::string_view digits,
                 std::string_view where);

// The document's number rounded to the nearest single (ToSingle), little-endian.
void StoreF32(ImageBytes record, std::size_t offset, double value);
// The low 8 bits of the document's integer (300 is stored as 44).
void StoreU8(ImageBytes record, std::size_t offset, std::int64_t value);

// `calc_average` read as one hexadecimal number, low 8 bits. Throws ConversionError when it
// is empty, holds anything but hexadecimal digits, or has more than 8 digits.
std::uint8_t ArchiveCombinationCode(std::string_view calcAverage, std::string_view where);

// The low 8 bits of the UTF-16 code of the first character of `device_prec`; 0 when empty.
std::uint8_t AccuracyClassLetter(std::string_view devicePrec);

// The subsystems an archive record's layout names: the count of 0xC0 bytes before the first 0xFF
// among bytes 1.. (byte 0 is the meter's).
int SubsystemCount(std::span<const std::uint8_t> archiveRecord);

}  // namespace velmo
