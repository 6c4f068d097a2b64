/*
 * Fills the general blocks' images from the configuration document. For a number block, ImageOf
 * picks the block's image and Store writes each of its format rows by encoding. The archive texts
 * are parsed as hexadecimal into their images. Subsystem titles are converted to the code page and
 * laid into fixed slots.
 */
#include "channels/GeneralBlocks.h"

#include <algorithm>
#include <string>

#include "common/CodePage.h"
#include "common/TextUtils.h"
#include "document/DocumentReads.h"

namespace velmo {

namespace {

ImageBytes ImageOf(format::Block block, BlockImages& images) {
  switch (block) {
    case format::Block::HeatingSeason:
      return images.HeatingSeasonImage;
    case format::Block::MonthStart:
      return images.MonthStartImage;
    case format::Block::PressureUnit:
      return images.PressureUnitImage;
    case format::Block::HeatUnit:
      return images.HeatUnitImage;
    case format::Block::ConfigCode:
      return images.ConfigCodeImage;
  }
  return {};
}

// Stores the member's value at its field; returns what an integer field kept.
std::uint32_t Store(const format::BlockField& field, const Json& root, ImageBytes image) {
  using format::Encoding;
  // A real field reports 0, so only integer fields give the run a number to show.
  if (field.encoding == Encoding::F32) {
    StoreF32(image, field.offset, doc::Real(root, field.path));
    return 0;
  }
  // Integer encodings keep only the low bits of the member: 70000 stored as U16 becomes 4464.
  const std::int64_t value = doc::Integer(root, field.path);
  if (field.encoding == Encoding::U8) {
    StoreU8(image, field.offset, value);
    return static_cast<std::uint8_t>(value);
  }
  if (field.encoding == Encoding::U16) {
    PutU16(image, field.offset, static_cast<std::uint16_t>(value));
    return static_cast<std::uint16_t>(value);
  }
  PutU32(image, field.offset, static_cast<std::uint32_t>(value));
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t FillNumberBlock(format::Block block, const Json& root, BlockImages& images) {
  if (block == format::Block::HeatingSeason) {
    const Json* coldSource = doc::Value(root, "cold_source");
    if (coldSource == nullptr || coldSource->is_null()) return 0;
  }
  const ImageBytes image = ImageOf(block, images);
  std::uint32_t stored = 0;
  // Every matching row is written, and the value returned is that of the last matching row in
  // BlockFields' order.
  for (const format::BlockField& field : format::BlockFields())
    if (field.block == block) stored = Store(field, root, image);
  return stored;
}

bool FillArchiveRecord(std::string_view text, BlockImages& images) {
  auto& layout = images.ArchiveRecordImage;
  // The parse starts at byte 1 and takes at most size minus 2 bytes, so it writes neither byte 0
  // nor the last byte; a result of 0 bytes fails.
  return HexToBytes(text, layout.data() + 1, static_cast<std::int32_t>(layout.size()) - 2) > 0;
}

bool FillArchiveObis(std::string_view text, BlockImages& images) {
  auto& obis = images.ObisImage;
  // Here 0 bytes is accepted, and only a negative result fails.
  return HexToBytes(text, obis.data(), static_cast<std::int32_t>(obis.size()) - 1) >= 0;
}

void FillSubsystemTitles(const Json& root, std::size_t count, bool utf8Mode, const CodePage& codePage,
                         BlockImages& images) {
  constexpr std::size_t SlotSize = SubsystemTitleWidth;
  const std::size_t slots = images.TitlesImage.size() / SlotSize;
  // Titles beyond the whole slots are skipped: with eight slots, a count of 12 fills subsystems 1
  // to 8, and a count of 0 fills none.
  for (std::size_t n = 1; n <= std::min(count, slots); ++n) {
    const std::string path = "subsystem_title.subsystem" + std::to_string(n);
    if (!doc::Has(root, path)) continue;
    std::string title = doc::Text(root, path);
    if (utf8Mode) title = codePage.Redecode(title);
    const std::string bytes = codePage.ToBytes(title);
    auto slot = images.TitlesImage.begin() + static_cast<std::ptrdiff_t>((n - 1) * SlotSize);
    // Subsystem 3 starts at byte 20; the slot is zeroed first so that a shorter title leaves no
    // old bytes behind.
    std::fill_n(slot, SlotSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), SlotSize), slot);
  }
}

}  // namespace velmo
