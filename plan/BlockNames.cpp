/*
 * Turns register numbers and record bytes into the names the plan listing shows. DescribeBlock
 * looks a register up among the general blocks first, then in each channel group row. KindOfCode
 * and KindName map a record's first byte to a kind of the group's array in the format description.
 * SlotMarked reads the header's slot mask, and RecordTag combines it with KindName, so an unmarked
 * slot reads "free" whatever its bytes.
 */
#include "plan/BlockNames.h"

#include "document/FormatDescription.h"

namespace velmo {

namespace {

// Searches the read blocks, then the blocks written before and after the channels, and returns the
// first whose first register is reg; nullptr when none matches.
const RegisterBlock* FindGeneral(std::uint16_t reg) {
  using Blocks = std::span<const RegisterBlock>;
  for (Blocks list :
       {Blocks(regs::ReadBlocks), Blocks(regs::WrittenBeforeChannels), Blocks(regs::WrittenAfterChannels)})
    for (const RegisterBlock& block : list)
      if (block.reg == reg) return &block;
  return nullptr;
}

}  // namespace

BlockDescription DescribeBlock(std::uint16_t reg) {
  using Part = BlockDescription::Part;
  if (const RegisterBlock* general = FindGeneral(reg))
    return {std::string(general->name), {}, Part::General, -1};
  // A register that is no group's header, record or inputs falls through to "register N", so an
  // unmapped 9999 reads "register 9999".
  for (const ChannelGroupRow& row : ChannelGroups) {
    const std::string group(row.name);
    if (reg == row.header) return {group + " header", row.group, Part::Header, -1};
    if (const int slot = row.SlotOf(reg); slot >= 0)
      return {group + " record " + std::to_string(slot), row.group, Part::Record, slot};
    if (row.HasInputs() && reg == row.inputs) return {group + " inputs", row.group, Part::Inputs, -1};
  }
  return {"register " + std::to_string(reg), {}, Part::Unknown, -1};
}

const format::Kind* KindOfCode(ChannelGroup group, std::uint8_t code) {
  const format::Member* array = format::FindMember(format::RootMembers(), RowOf(group).array);
  if (array == nullptr) return nullptr;
  // Own codes are searched over every kind before any flag value is, so a code that one kind owns
  // and another sets as a flag resolves to the kind that owns it.
  for (const format::Kind& kind : array->kinds)
    for (std::uint8_t own : kind.codes)
      if (own == code) return &kind;
  for (const format::Kind& kind : array->kinds)
    for (const format::Field& field : kind.fields)
      if (field.encoding == format::Encoding::SetIf && field.value == code) return &kind;
  return nullptr;
}

std::string KindName(ChannelGroup group, std::uint8_t code) {
  const format::Kind* kind = KindOfCode(group, code);
  if (kind == nullptr || kind->names.empty()) return {};
  // A name stores its own code (one per name); a flag's code is told by the kind's first name.
  for (std::size_t i = 0; i < kind->names.size() && i < kind->codes.size(); ++i)
    if (kind->codes[i] == code) return std::string(kind->names[i]);
  for (const format::Field& field : kind->fields)
    if (field.encoding == format::Encoding::SetIf && field.value == code)
      return std::string(kind->names[0]) + ", " + std::string(field.member);
  return {};
}

bool SlotMarked(std::span<const std::uint8_t> header, int slot) {
  if (header.size() < 4 || slot < 0 || slot >= static_cast<int>(ChannelSlots)) return false;
  // Two bits a slot, little-endian: header 30 00 00 00 gives mask 0x30, so slot 2 reads (0x30 >>
  // 4) & 3 = 3, marked, and slot 0 reads 0, free. A header shorter than 4 bytes marks nothing.
  const std::uint32_t mask =
      header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
  return ((mask >> (2 * slot)) & 3u) != 0;
}

std::string RecordTag(ChannelGroup group, int slot, std::span<const std::uint8_t> record,
                      std::span<const std::uint8_t> header) {
  if (!SlotMarked(header, slot)) return "free";
  // An empty record is tagged as code 0, and a code no kind stores still shows as "kind (code)".
  const std::uint8_t code = record.empty() ? 0 : record[0];
  const std::string name = KindName(group, code);
  return (name.empty() ? std::string("kind") : name) + " (" + std::to_string(code) + ")";
}

}  // namespace velmo
