/*
 * Turns a simulator dump, a JSON object of register numbers mapped to hexadecimal texts, into
 * readable lines. Blocks come in the run's writing order, then any others in ascending register
 * order. Each gets a line with register, name, size and bytes, plus an indented line of what it
 * says. General blocks are decoded by Decode and header blocks list their marked slots. Record
 * blocks are tagged against the most recent header of their group, so a header must come before
 * its records to be taken into account. Consecutive unmarked, all-zero records of one group are
 * collapsed into one line.
 */
#include "tools/dump/DumpSummary.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/CodePage.h"
#include "common/SingleFloat.h"
#include "common/TextUtils.h"
#include "meter/BlockImages.h"
#include "meter/RegisterMap.h"
#include "plan/BlockNames.h"
#include "plan/GeneralBlockValues.h"

namespace velmo {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two digits per byte, the high one first: "0F05" gives 0x0F, 0x05, and an empty text gives no
// bytes. An odd length or a non-hexadecimal pair throws, naming the register.
Bytes FromHex(const std::string& reg, const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("block " + reg + ": odd number of hexadecimal digits");
  Bytes out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0)
      throw std::runtime_error("block " + reg + ": not hexadecimal: " + hex.substr(i, 2));
    // 'F' and '9' give 15 × 16 + 9 = 249.
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return out;
}

// What a general block says, in a line; empty when there is nothing to add to its bytes.
std::string Decode(std::uint16_t reg, const Bytes& b, const CodePage& codePage) {
  // Gives "unit N", followed by the name in brackets only when the name is not empty.
  const auto unit = [](UnitValue unit) {
    return "unit " + std::to_string(unit.code) +
           (unit.name.empty() ? "" : " (" + std::string(unit.name) + ")");
  };
  // Fixed blocks are decoded only when they hold two bytes per register of their count; a shorter
  // block gets no line of its own.
  if (reg == regs::HeatingSeason.reg && b.size() >= 2u * regs::HeatingSeason.count) {
    const HeatingSeasonValues season = ReadHeatingSeason(b);
    return "end " + TwoDigits(season.stopDay) + "." + TwoDigits(season.stopMonth) + ", start " +
           TwoDigits(season.startDay) + "." + TwoDigits(season.startMonth) + ", Тхи " +
           SingleText(season.summerThi) + " / " + SingleText(season.heatThi);
  }
  if (reg == regs::MonthStart.reg && b.size() >= 2) return "day " + std::to_string(ReadMonthStart(b));
  if (reg == regs::ArchiveRecord.reg && b.size() >= 2)
    return "layout " + SpacedHexText(ReadArchiveLayout(b)) + " (" + std::to_string(SubsystemCount(b)) +
           " subsystems)";
  // Unlike the others, this one is decoded whatever its length.
  if (reg == regs::ArchiveObis.reg)
    return std::to_string(ReadArchiveObis(b).size()) + " bytes before the zero fill";
  if (reg == regs::ConfigDate.reg && b.size() >= 2u * regs::ConfigDate.count) {
    const ConfigDateValues date = ReadConfigDate(b);
    return "hour " + std::to_string(date.hour) + ", " + TwoDigits(date.day) + "." + TwoDigits(date.month) +
           ", year byte " + std::to_string(date.yearByte);
  }
  if (reg == regs::Clock.reg && b.size() >= 2u * regs::Clock.count) {
    const ClockValues clock = ReadClock(b);
    return TwoDigits(clock.hour) + ":" + TwoDigits(clock.minute) + ":" + TwoDigits(clock.second) + ", " +
           TwoDigits(clock.day) + "." + TwoDigits(clock.month) + "." + std::to_string(clock.year) +
           ", weekday " + std::to_string(clock.weekday);
  }
  if (reg == regs::PressureUnit.reg && b.size() >= 2) return unit(ReadPressureUnit(b));
  if (reg == regs::HeatUnit.reg && b.size() >= 2) return unit(ReadHeatUnit(b));
  if (reg == regs::SubsystemCount.reg && b.size() >= 2)
    return std::to_string(ReadSubsystemCount(b)) + " subsystems";
  if (reg == regs::SubsystemTitles.reg) {
    std::string out;
    for (const SubsystemTitle& title : ReadSubsystemTitles(b, codePage))
      out += (out.empty() ? "" : ", ") + std::to_string(title.number) + " \"" + title.title + "\"";
    return out.empty() ? "no titles" : out;
  }
  // The code is read from at least four bytes.
  if (reg == regs::ConfigCode.reg && b.size() >= 4) return "code " + Hex8(ReadConfigCode(b));
  // Any other register, or a fixed block too short to read, gives no decoded line.
  return {};
}

}  // namespace

std::string DumpSummary(const Json& dump, const CodePage& codePage) {
  if (!dump.is_object()) throw std::runtime_error("the dump is not a JSON object");
  std::map<std::uint16_t, Bytes> blocks;
  for (const auto& [key, value] : dump.items()) {
    unsigned long reg = 0;
    // The key must be decimal digits only, consumed whole and at most 0xFFFF: "258" passes, while
    // "258a", "-1" and "70000" throw.
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), reg);
    if (ec != std::errc() || end != key.data() + key.size() || reg > 0xFFFF)
      throw std::runtime_error("not a register number: " + key);
    if (!value.is_string()) throw std::runtime_error("block " + key + ": not a text of hexadecimal digits");
    blocks[static_cast<std::uint16_t>(reg)] = FromHex(key, value.get<std::string>());
  }

  // The run's order of writing, so the summary reads as the meter was configured.
  std::vector<std::uint16_t> order;
  // Blocks the run writes come first in its order. The std::map then gives the rest in ascending
  // register order.
  for (const RegisterBlock& block : WrittenBlocks())
    if (blocks.count(block.reg)) order.push_back(block.reg);
  for (const auto& [reg, bytes] : blocks)
    if (std::find(order.begin(), order.end(), reg) == order.end()) order.push_back(reg);

  std::string out;
  // Each group's latest header bytes. A group with no header yet reads as empty, so none of its
  // slots count as marked.
  std::map<std::optional<ChannelGroup>, Bytes> headers;
  // Consecutive free, all-zero records of a group are told in one line.
  std::vector<std::uint16_t> freeRun;
  // One register gives "N name: free, all zero". A run such as 300 to 302 gives "300-302", the
  // first block's name, then "to" and the last block's slot.
  const auto flushFree = [&] {
    if (freeRun.empty()) return;
    const BlockDescription first = DescribeBlock(freeRun.front());
    const BlockDescription last = DescribeBlock(freeRun.back());
    if (freeRun.size() == 1)
      out += std::to_string(freeRun.front()) + " " + first.name + ": free, all zero\n";
    else
      out += std::to_string(freeRun.front()) + "-" + std::to_string(freeRun.back()) + " " + first.name +
             " to " + std::to_string(last.slot) + ": free, all zero\n";
    freeRun.clear();
  };

  for (std::uint16_t reg : order) {
    // Every register in order came from blocks, so this never adds an entry.
    const Bytes& bytes = blocks[reg];
    const BlockDescription block = DescribeBlock(reg);
    if (block.part == BlockDescription::Part::Record) {
      const Bytes& header = headers[block.group];
      // An empty record also counts as all zero.
      const bool zero = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
      if (!SlotMarked(header, block.slot) && zero) {
        // A run grows only with the next register of the same group. Otherwise the old run is
        // written out and a new one begins.
        if (!freeRun.empty() && DescribeBlock(freeRun.back()).group == block.group &&
            freeRun.back() + 1 == reg) {
          freeRun.push_back(reg);
          continue;
        }
        flushFree();
        freeRun.push_back(reg);
        continue;
      }
    }
    // Any block that is printed first ends the pending run, so a run never spans it.
    flushFree();
    out += std::to_string(reg) + " " + block.name + ", " + std::to_string(bytes.size()) +
           " bytes: " + HexText(bytes) + "\n";
    std::string decoded;
    if (block.part == BlockDescription::Part::General) decoded = Decode(reg, bytes, codePage);
    if (block.part == BlockDescription::Part::Header) {
      // Stored before the slots are listed, so the group's following records are judged against
      // this header.
      headers[block.group] = bytes;
      for (int slot = 0; slot < static_cast<int>(ChannelSlots); ++slot)
        if (SlotMarked(bytes, slot)) decoded += (decoded.empty() ? "slots " : ", ") + std::to_string(slot);
      if (decoded.empty()) decoded = "no slot taken";
    }
    // The record's tag is worked out against its group's latest header.
    if (block.part == BlockDescription::Part::Record)
      decoded = RecordTag(*block.group, block.slot, bytes, headers[block.group]);
    if (!decoded.empty()) out += "    " + decoded + "\n";
  }
  // Writes out a run that reaches the end of the order.
  flushFree();
  return out;
}

}  // namespace velmo
