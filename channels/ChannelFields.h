#pragma once
// The encodings the channel images share, and the small helpers the channel steps fill them
// with. A helper is handed the record (or input record) it writes into and checks every field
// against that record's bounds, so a field can never spill into a neighbouring record or past
// the end of an image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmo {

class CodePage;

using ImageBytes = std::span<std::uint8_t>;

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
