#include "tools/dump/DumpSummary.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/CodePage.h"
#include "common/SingleFloat.h"
#include "common/TextUtils.h"
#include "document/FormatDescription.h"
#include "meter/BlockImages.h"
#include "meter/RegisterMap.h"
#include "plan/BlockNames.h"

namespace velmo {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& reg, const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("block " + reg + ": odd number of hexadecimal digits");
  Bytes out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0)
      throw std::runtime_error("block " + reg + ": not hexadecimal: " + hex.substr(i, 2));
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return out;
}

unsigned U16(const Bytes& b, std::size_t at) { return at + 1 < b.size() ? b[at] | (b[at + 1] << 8) : 0; }
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return at + 3 < b.size()
             ? static_cast<std::uint32_t>(U16(b, at)) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16)
             : 0;
}

std::string F32Text(const Bytes& b, std::size_t at) { return SingleText(U32(b, at)); }

std::string Two(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", value & 0xFFu);
  return text;
}

std::string Spaced(const Bytes& bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) {
    if (!out.empty()) out += ' ';
    out += HexText(std::span<const std::uint8_t>(&byte, 1));
  }
  return out;
}

// The value of the document member `path` as its block row stored it.
std::uint32_t Stored(const Bytes& b, std::string_view path) {
  const format::BlockField& field = *format::FindBlockField(path);
  switch (field.encoding) {
    case format::Encoding::U8:
      return field.offset < b.size() ? b[field.offset] : 0;
    case format::Encoding::U16:
      return U16(b, field.offset);
    default:
      return U32(b, field.offset);
  }
}

std::string StoredF32(const Bytes& b, std::string_view path) {
  return F32Text(b, format::FindBlockField(path)->offset);
}

// "unit 1 (МПа)": the number and what the format says it stands for.
std::string Unit(const Bytes& b, std::string_view path) {
  const unsigned unit = Stored(b, path);
  const auto names = format::FindBlockField(path)->valueNames;
  return "unit " + std::to_string(unit) + (unit < names.size() ? " (" + std::string(names[unit]) + ")" : "");
}

// What a general block says, in a line; empty when there is nothing to add to its bytes.
std::string Decode(std::uint16_t reg, const Bytes& b, const CodePage& codePage) {
  if (reg == regs::HeatingSeason.reg && b.size() >= 2u * regs::HeatingSeason.count)
    return "end " + Two(Stored(b, "cold_source.stop_heat_day")) + "." +
           Two(Stored(b, "cold_source.stop_heat_month")) + ", start " +
           Two(Stored(b, "cold_source.start_heat_day")) + "." +
           Two(Stored(b, "cold_source.start_heat_month")) + ", Тхи " +
           StoredF32(b, "cold_source.summer_thi") + " / " + StoredF32(b, "cold_source.heat_thi");
  if (reg == regs::MonthStart.reg && b.size() >= 2) return "day " + std::to_string(Stored(b, "month_start"));
  if (reg == regs::ArchiveRecord.reg && b.size() >= 2) {
    // Byte 0 is the meter's; the layout ends at the first FF.
    Bytes layout(b.begin() + 1, b.end());
    while (!layout.empty() && layout.back() == 0) layout.pop_back();
    return "layout " + Spaced(layout) + " (" + std::to_string(SubsystemCount(b)) + " subsystems)";
  }
  if (reg == regs::ArchiveObis.reg) {
    Bytes codes = b;
    while (!codes.empty() && codes.back() == 0) codes.pop_back();
    return std::to_string(codes.size()) + " bytes before the zero fill";
  }
  if (reg == regs::ConfigDate.reg && b.size() >= 2u * regs::ConfigDate.count)
    return "hour " + std::to_string(b[ConfigDateBytes::Hour]) + ", " + Two(b[ConfigDateBytes::Day]) + "." +
           Two(b[ConfigDateBytes::Month]) + ", year byte " + std::to_string(b[ConfigDateBytes::Year]);
  if (reg == regs::Clock.reg && b.size() >= 2u * regs::Clock.count)
    return Two(b[ClockBytes::Hour]) + ":" + Two(b[ClockBytes::Minute]) + ":" + Two(b[ClockBytes::Second]) +
           ", " + Two(b[ClockBytes::Day]) + "." + Two(b[ClockBytes::Month]) + "." +
           std::to_string(U16(b, ClockBytes::Year)) + ", weekday " + std::to_string(b[ClockBytes::Weekday]);
  if (reg == regs::PressureUnit.reg && b.size() >= 2) return Unit(b, "pressure_unit");
  if (reg == regs::HeatUnit.reg && b.size() >= 2) return Unit(b, "heat_unit");
  if (reg == regs::SubsystemCount.reg && b.size() >= 2) return std::to_string(U16(b, 0)) + " subsystems";
  if (reg == regs::SubsystemTitles.reg) {
    std::string out;
    constexpr std::size_t width = SubsystemTitleWidth;
    for (std::size_t slot = 0; slot * width < b.size(); ++slot) {
      const auto first = b.begin() + static_cast<std::ptrdiff_t>(slot * width);
      const auto last = b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), slot * width + width));
      const std::string bytes(first, std::find(first, last, 0));
      if (bytes.empty()) continue;
      out += (out.empty() ? "" : ", ") + std::to_string(slot + 1) + " \"" + codePage.FromBytes(bytes) + "\"";
    }
    return out.empty() ? "no titles" : out;
  }
  if (reg == regs::ConfigCode.reg && b.size() >= 4) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Stored(b, "code_num")));
    return std::string("code ") + text;
  }
  return {};
}

}  // namespace

std::string DumpSummary(const Json& dump, const CodePage& codePage) {
  if (!dump.is_object()) throw std::runtime_error("the dump is not a JSON object");
  std::map<std::uint16_t, Bytes> blocks;
  for (const auto& [key, value] : dump.items()) {
    unsigned long reg = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), reg);
    if (ec != std::errc() || end != key.data() + key.size() || reg > 0xFFFF)
      throw std::runtime_error("not a register number: " + key);
    if (!value.is_string()) throw std::runtime_error("block " + key + ": not a text of hexadecimal digits");
    blocks[static_cast<std::uint16_t>(reg)] = FromHex(key, value.get<std::string>());
  }

  // The run's order of writing, so the summary reads as the meter was configured.
  std::vector<std::uint16_t> order;
  for (const RegisterBlock& block : WrittenBlocks())
    if (blocks.count(block.reg)) order.push_back(block.reg);
  for (const auto& [reg, bytes] : blocks)
    if (std::find(order.begin(), order.end(), reg) == order.end()) order.push_back(reg);

  std::string out;
  std::map<std::optional<ChannelGroup>, Bytes> headers;
  // Consecutive free, all-zero records of a group are told in one line.
  std::vector<std::uint16_t> freeRun;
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
    const Bytes& bytes = blocks[reg];
    const BlockDescription block = DescribeBlock(reg);
    if (block.part == BlockDescription::Part::Record) {
      const Bytes& header = headers[block.group];
      const bool zero = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
      if (!SlotMarked(header, block.slot) && zero) {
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
    flushFree();
    out += std::to_string(reg) + " " + block.name + ", " + std::to_string(bytes.size()) +
           " bytes: " + HexText(bytes) + "\n";
    std::string decoded;
    if (block.part == BlockDescription::Part::General) decoded = Decode(reg, bytes, codePage);
    if (block.part == BlockDescription::Part::Header) {
      headers[block.group] = bytes;
      for (int slot = 0; slot < static_cast<int>(ChannelSlots); ++slot)
        if (SlotMarked(bytes, slot)) decoded += (decoded.empty() ? "slots " : ", ") + std::to_string(slot);
      if (decoded.empty()) decoded = "no slot taken";
    }
    if (block.part == BlockDescription::Part::Record)
      decoded = RecordTag(*block.group, block.slot, bytes, headers[block.group]);
    if (!decoded.empty()) out += "    " + decoded + "\n";
  }
  flushFree();
  return out;
}

}  // namespace velmo
