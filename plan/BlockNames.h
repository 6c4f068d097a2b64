#pragma once
// Names of the meter's blocks and channel kinds for people reading what was (or would be) sent:
// the dry run's listing and the summary of a simulator's dump. The names are the register map's.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "meter/RegisterMap.h"

namespace velmo {

struct BlockDescription {
  enum class Part { General, Header, Record, Inputs, Unknown };
  std::string name;                   // "heating season", "volume record 3", "pressure inputs"
  std::optional<ChannelGroup> group;  // a channel group's blocks only
  Part part = Part::Unknown;
  int slot = -1;  // records only
};

BlockDescription DescribeBlock(std::uint16_t reg);

namespace format {
struct Kind;
}

// The kind of the format that stores `code` in a record of the group: by one of its own codes,
// or by the code a flag of it sets ("water_meter" with mains supervision); nullptr when none does.
const format::Kind* KindOfCode(ChannelGroup group, std::uint8_t code);

// "water_meter", "Pt100", "water_meter, power_check" for a flag's code; empty when no kind of the
// group stores this code.
std::string KindName(ChannelGroup group, std::uint8_t code);

// Whether the header (4 bytes, little-endian slot mask) marks the slot as taken.
bool SlotMarked(std::span<const std::uint8_t> header, int slot);

// "water_meter (5)" for a taken slot, "free" for one the header leaves unmarked.
std::string RecordTag(ChannelGroup group, int slot, std::span<const std::uint8_t> record,
                      std::span<const std::uint8_t> header);

}  // namespace velmo
