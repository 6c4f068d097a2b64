#pragma once
// Every block image, holding its block exactly as it travels on the wire, and the encoders that
// fill them. The images live as long as the program; ResetBlockImages prepares them before
// every run. Numbers inside are little-endian.
//
// A channel group's images are a 32-bit slot mask (header), 16 channel records and, for
// volumes, temperatures and pressures, six input records (one per meter input 0..5).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace velmo {

class CodePage;

inline constexpr std::size_t ChannelSlots = 16;
inline constexpr std::size_t MeterInputs = 6;

inline constexpr std::size_t VolumeRecordSize = 36, VolumeInputSize = 41;
inline constexpr std::size_t TemperatureRecordSize = 32, TemperatureInputSize = 39;
inline constexpr std::size_t PressureRecordSize = 40, PressureInputSize = 36;
inline constexpr std::size_t MassRecordSize = 28;
inline constexpr std::size_t EnergyRecordSize = 18;

struct ChannelImages {
  std::array<std::uint8_t, 4> VolumeHeader{};
  std::array<std::uint8_t, ChannelSlots * VolumeRecordSize> VolumeRecords{};
  std::array<std::uint8_t, MeterInputs * VolumeInputSize> VolumeInputs{};

  std::array<std::uint8_t, 4> TemperatureHeader{};
  std::array<std::uint8_t, ChannelSlots * TemperatureRecordSize> TemperatureRecords{};
  std::array<std::uint8_t, MeterInputs * TemperatureInputSize> TemperatureInputs{};

  std::array<std::uint8_t, 4> PressureHeader{};
  std::array<std::uint8_t, ChannelSlots * PressureRecordSize> PressureRecords{};
  std::array<std::uint8_t, MeterInputs * PressureInputSize> PressureInputs{};

  std::array<std::uint8_t, 4> MassHeader{};
  std::array<std::uint8_t, ChannelSlots * MassRecordSize> MassRecords{};

  std::array<std::uint8_t, 4> EnergyHeader{};
  std::array<std::uint8_t, ChannelSlots * EnergyRecordSize> EnergyRecords{};

  // Every byte of every channel image to zero.
  void Reset() { *this = ChannelImages{}; }
};

struct BlockImages {
  std::array<std::uint8_t, 2> IdentImage{};      // 1800, read: meter type number, u16
  std::array<std::uint8_t, 2> VersionImage{};    // 1801, read: interface version A.B
  std::array<std::uint8_t, 255> SerialImage{};   // 257, read: byte 0 unused, bytes 1..8 the serial number
  std::array<std::uint8_t, 12> HeatingSeasonImage{};  // 258, 6 registers
  std::array<std::uint8_t, 2> MonthStartImage{};      // 259, 1
  std::array<std::uint8_t, 90> ObisImage{};           // 260, 45
  std::array<std::uint8_t, 56> ArchiveRecordImage{};  // 262, 28
  std::array<std::uint8_t, 4> ConfigDateImage{};      // 1537, 2
  std::array<std::uint8_t, 8> ClockImage{};           // 98, 4
  std::array<std::uint8_t, 2> PressureUnitImage{};    // 535, 1
  std::array<std::uint8_t, 2> HeatUnitImage{};        // 536, 1
  std::array<std::uint8_t, 2> SubsystemCountImage{};  // 1542, 1
  std::array<std::uint8_t, 80> TitlesImage{};         // 1538, 40: 8 slots of 10 bytes
  std::array<std::uint8_t, 4> ConfigCodeImage{};      // 788, 2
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

}  // namespace velmo
