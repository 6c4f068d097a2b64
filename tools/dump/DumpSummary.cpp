#include "tools/dump/DumpSummary.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include "common/CodePage.h"
#include "common/TextUtils.h"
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

// The shortest text that reads back as the same single-precision number; "5.0", not "5".
std::string F32Text(const Bytes& b, std::size_t at) {
  const float value = std::bit_cast<float>(U32(b, at));
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  std::string out(text, ec == std::errc() ? end : text);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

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

// What a general block says, in a line; empty when there is nothing to add to its bytes.
std::string Decode(std::uint16_t reg, const Bytes& b, const CodePage& codePage) {
  if (reg == regs::HeatingSeason.reg && b.size() >= 12)
    return "end " + Two(b[0]) + "." + Two(b[1]) + ", start " + Two(b[2]) + "." + Two(b[3]) + ", Тхи " +
           F32Text(b, 4) + " / " + F32Text(b, 8);
  if (reg == regs::MonthStart.reg && b.size() >= 2) return "day " + std::to_string(U16(b, 0));
  if (reg == regs::ArchiveRecord.reg && b.size() >= 2) {
    // Byte 0 is the meter's; the layout ends at the first FF, and each C0 before it is a subsystem.
    Bytes layout(b.begin() + 1, b.end());
    const auto end = std::find(layout.begin(), layout.end(), 0xFF);
    const auto subsystems = std::count(layout.begin(), end, 0xC0);
    while (!layout.empty() && layout.back() == 0) layout.pop_back();
    return "layout " + Spaced(layout) + " (" + std::to_string(subsystems) + " subsystems)";
  }
  if (reg == regs::ArchiveObis.reg) {
    Bytes codes = b;
    while (!codes.empty() && codes.back() == 0) codes.pop_back();
    return std::to_string(codes.size()) + " bytes before the zero fill";
  }
  if (reg == regs::ConfigDate.reg && b.size() >= 4)
    return "hour " + std::to_string(b[0]) + ", " + Two(b[1]) + "." + Two(b[2]) + ", year byte " +
           std::to_string(b[3]);
  if (reg == regs::Clock.reg && b.size() >= 8)
    return Two(b[2]) + ":" + Two(b[1]) + ":" + Two(b[0]) + ", " + Two(b[3]) + "." + Two(b[5]) + "." +
           std::to_string(U16(b, 6)) + ", weekday " + std::to_string(b[4]);
  if (reg == regs::PressureUnit.reg && b.size() >= 2) {
    static const char* units[] = {"кгс/см2", "МПа"};
    const unsigned unit = U16(b, 0);
    return "unit " + std::to_string(unit) + (unit < 2 ? std::string(" (") + units[unit] + ")" : "");
  }
  if (reg == regs::HeatUnit.reg && b.size() >= 2) {
    static const char* units[] = {"Гкал", "ГДж", "МДж", "МВт*ч", "кВт*ч"};
    const unsigned unit = U16(b, 0);
    return "unit " + std::to_string(unit) + (unit < 5 ? std::string(" (") + units[unit] + ")" : "");
  }
  if (reg == regs::SubsystemCount.reg && b.size() >= 2) return std::to_string(U16(b, 0)) + " subsystems";
  if (reg == regs::SubsystemTitles.reg) {
    std::string out;
    for (std::size_t slot = 0; slot * 10 < b.size(); ++slot) {
      const auto first = b.begin() + static_cast<std::ptrdiff_t>(slot * 10);
      const auto last = b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), slot * 10 + 10));
      const std::string bytes(first, std::find(first, last, 0));
      if (bytes.empty()) continue;
      out += (out.empty() ? "" : ", ") + std::to_string(slot + 1) + " \"" + codePage.FromBytes(bytes) + "\"";
    }
    return out.empty() ? "no titles" : out;
  }
  if (reg == regs::ConfigCode.reg && b.size() >= 4) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(U32(b, 0)));
    return std::string("code ") + text;
  }
  return {};
}

// The run's order of writing, so the summary reads as the meter was configured.
std::vector<std::uint16_t> RunOrder() {
  std::vector<std::uint16_t> order = {
      regs::HeatingSeason.reg,  regs::MonthStart.reg,     regs::ArchiveRecord.reg, regs::ArchiveObis.reg,
      regs::ConfigDate.reg,     regs::Clock.reg,          regs::PressureUnit.reg,  regs::HeatUnit.reg,
      regs::SubsystemCount.reg, regs::SubsystemTitles.reg};
  for (const ChannelGroupRegisters& group :
       {regs::VolumeGroup, regs::TemperatureGroup, regs::PressureGroup, regs::MassGroup, regs::EnergyGroup}) {
    order.push_back(group.header);
    for (std::uint16_t slot = 0; slot < 16; ++slot)
      order.push_back(static_cast<std::uint16_t>(group.firstRecord + slot));
    if (group.inputs != 0) order.push_back(group.inputs);
  }
  order.push_back(regs::ConfigCode.reg);
  return order;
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

  std::vector<std::uint16_t> order;
  for (std::uint16_t reg : RunOrder())
    if (blocks.count(reg)) order.push_back(reg);
  for (const auto& [reg, bytes] : blocks)
    if (std::find(order.begin(), order.end(), reg) == order.end()) order.push_back(reg);

  std::string out;
  std::map<ChannelGroup, Bytes> headers;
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
      for (int slot = 0; slot < 16; ++slot)
        if (SlotMarked(bytes, slot)) decoded += (decoded.empty() ? "slots " : ", ") + std::to_string(slot);
      if (decoded.empty()) decoded = "no slot taken";
    }
    if (block.part == BlockDescription::Part::Record)
      decoded = RecordTag(block.group, block.slot, bytes, headers[block.group]);
    if (!decoded.empty()) out += "    " + decoded + "\n";
  }
  flushFree();
  return out;
}

}  // namespace velmo
