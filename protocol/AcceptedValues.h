#pragma once
// What the meter accepted, as the protocol page tells it: the data of each block's last completed
// write, read back block by block (the general blocks by plan/GeneralBlockValues, the channel
// records by the format's rows of their kinds) into the page's words. No markup: the page lays
// these out.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "meter/RegisterMap.h"
#include "run/RunRecord.h"

namespace velmo {

class CodePage;

// By block register: the data of the last write of each block that completed.
using AcceptedBlocks = std::map<int, std::vector<std::uint8_t>>;
AcceptedBlocks AcceptedWrites(const RunRecord& record);

// One line of the written parameters: what it is, and its value.
struct ProtocolFact {
  std::string name, value;
  // Codes for the meter's maker rather than the customer (bytes in hexadecimal): the page's
  // appendix, in a fixed-width font.
  bool technical = false;
};
// The general blocks that were written whole, in the page's order, in the protocol's words and
// numbers (ProtocolWords). `record` gives the run's year, which the configuration date's year
// byte stands for.
std::vector<ProtocolFact> GeneralFacts(const AcceptedBlocks& written, const RunRecord& record,
                                       const CodePage& codePage);

// A channel of a group, as its record (and its input's record) says it.
struct ChannelFacts {
  int slot = 0;
  bool recordWritten = true;  // false: the header marks the slot, its record was not sent
  std::string kind;  // in words; "неизвестный вид (код N)" when no kind stores its code
  // The channel's name; its input ("вход 2") or the channels it is computed from; its constant as
  // a number is written (empty where the kind has none, or has an optional one left at zero);
  // the sensor on its input. Empty where the kind has no such field.
  std::string name, input, constant, device;
};
// The channels of a group that the header marks (or, without a header, whose records were
// written); `groupWritten` false when nothing of the group was.
struct ChannelGroupFacts {
  bool groupWritten = false;
  std::vector<ChannelFacts> channels;
};
ChannelGroupFacts GroupFacts(const ChannelGroupRow& row, const AcceptedBlocks& written,
                             const CodePage& codePage);

// The unit the group's channels count in, as printed, from the unit blocks that were written
// where it is theirs; empty when not known.
std::string WrittenUnit(ChannelGroup group, const AcceptedBlocks& written);

}  // namespace velmo
