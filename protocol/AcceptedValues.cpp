/*
 * Turns a run record's completed writes into the protocol page's facts. AcceptedWrites decodes the
 * hexadecimal data of each completed function-16 request into bytes keyed by register, and
 * GeneralFacts, GroupFacts and WrittenUnit read those bytes back through the block readers and the
 * format description. A general block yields a fact only when its stored data covers its whole
 * register count. Channel records are read without that length check, and their fields are located
 * by the format's rows for the record's kind code.
 */
#include "protocol/AcceptedValues.h"

#include <charconv>
#include <system_error>

#include "common/CodePage.h"
#include "common/SingleFloat.h"
#include "common/TextUtils.h"
#include "document/FormatDescription.h"
#include "meter/BlockImages.h"
#include "plan/BlockNames.h"
#include "plan/GeneralBlockValues.h"
#include "protocol/ProtocolWords.h"

namespace velmo {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Unit(UnitValue unit) {
  // A unit without a name shows its raw code instead, e.g. code 7 as "неизвестные (код 7)".
  return unit.name.empty() ? "неизвестные (код " + std::to_string(unit.code) + ")" : PrintedUnit(unit.name);
}

// Two bytes per register: a block of 3 registers needs at least 6 stored bytes, or it counts as
// not written and its fact is left out.
const Bytes* WholeBlock(const AcceptedBlocks& written, const RegisterBlock& reg) {
  const auto found = written.find(reg.reg);
  return found != written.end() && found->second.size() >= 2u * reg.count ? &found->second : nullptr;
}

// Returns the first field of the kind with that record and member name, or null when the kind has
// none.
const format::Field* FieldOf(const format::Kind& kind, format::Record record, std::string_view member) {
  for (const format::Field& field : kind.fields)
    if (field.record == record && field.member == member) return &field;
  return nullptr;
}

}  // namespace

AcceptedBlocks AcceptedWrites(const RunRecord& record) {
  AcceptedBlocks written;
  for (const RunRecord::Request& r : record.requests) {
    // Only completed multiple-register writes (function 16) with an even number of hex digits can
    // be data the meter accepted.
    if (r.function != 16 || r.outcome != "completed" || r.data.size() % 2 != 0) continue;
    Bytes bytes;
    bool hex = true;
    // Decoding stops at the first pair that is not hexadecimal. Such a request is dropped whole,
    // so its register keeps the data of its previous completed write, if there was one.
    for (std::size_t i = 0; i + 1 < r.data.size() && hex; i += 2) {
      const int high = HexDigitValue(r.data[i]), low = HexDigitValue(r.data[i + 1]);
      hex = high >= 0 && low >= 0;
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    // Assignment rather than insertion lets the last completed write of a register replace any
    // earlier one.
    if (hex) written[r.reg] = std::move(bytes);
  }
  return written;
}

std::vector<ProtocolFact> GeneralFacts(const AcceptedBlocks& written, const RunRecord& record,
                                       const CodePage& codePage) {
  std::vector<ProtocolFact> rows;
  const auto block = [&written](const RegisterBlock& reg) { return WholeBlock(written, reg); };
  if (const Bytes* b = block(regs::HeatingSeason)) {
    const HeatingSeasonValues season = ReadHeatingSeason(*b);
    rows.push_back({"Отопительный сезон", "с " + TwoDigits(season.startDay) + "." +
                                              TwoDigits(season.startMonth) + " по " +
                                              TwoDigits(season.stopDay) + "." + TwoDigits(season.stopMonth)});
    rows.push_back(
        {"Температура холодного источника", RussianSingle(season.heatThi) + " °C в отопительный сезон, " +
                                                RussianSingle(season.summerThi) + " °C в летний период"});
  }
  if (const Bytes* b = block(regs::MonthStart))
    rows.push_back({"Начало отчётного месяца", std::to_string(ReadMonthStart(*b)) + "-е число"});
  if (const Bytes* b = block(regs::ArchiveRecord))
    rows.push_back({"Состав архивной записи", SpacedHexText(ReadArchiveLayout(*b)), true});
  if (const Bytes* b = block(regs::ArchiveObis)) {
    const Bytes codes = ReadArchiveObis(*b);
    rows.push_back({"Коды OBIS архивной записи", codes.empty() ? "нет" : SpacedHexText(codes), true});
  }
  if (const Bytes* b = block(regs::ConfigDate)) {
    // The meter keeps the year's low byte; the run's own year is the one it stands for.
    const ConfigDateValues date = ReadConfigDate(*b);
    std::string year = "год (младший байт) " + std::to_string(date.yearByte);
    // The first four characters of the run's start stamp are read as its year and replace the byte
    // only when their low byte matches. For example, 2024 is 0x7E8, whose low byte is 0xE8 = 232,
    // so a stored 232 prints as 2024. Any other byte stays shown as a raw byte.
    int started = 0;
    if (record.started.size() >= 4 &&
        std::from_chars(record.started.data(), record.started.data() + 4, started).ec == std::errc() &&
        static_cast<unsigned>(started & 0xFF) == date.yearByte)
      year = std::to_string(started);
    rows.push_back({"Дата создания конфигурации", TwoDigits(date.day) + "." + TwoDigits(date.month) + "." +
                                                      year + ", " + TwoDigits(date.hour) + " ч"});
  }
  if (const Bytes* b = block(regs::Clock)) {
    const ClockValues clock = ReadClock(*b);
    rows.push_back({"Часы прибора установлены на", TwoDigits(clock.day) + "." + TwoDigits(clock.month) + "." +
                                                       std::to_string(clock.year) + " " +
                                                       TwoDigits(clock.hour) + ":" + TwoDigits(clock.minute) +
                                                       ":" + TwoDigits(clock.second)});
  }
  if (const Bytes* b = block(regs::PressureUnit))
    rows.push_back({"Единицы давления", Unit(ReadPressureUnit(*b))});
  if (const Bytes* b = block(regs::HeatUnit))
    rows.push_back({"Единицы тепловой энергии", Unit(ReadHeatUnit(*b))});
  if (const Bytes* b = block(regs::SubsystemCount))
    rows.push_back({"Количество подсистем", std::to_string(ReadSubsystemCount(*b))});
  if (const Bytes* b = block(regs::SubsystemTitles)) {
    std::string titles;
    // Each title is prefixed by its number and joined with "; "; an empty list shows "нет".
    for (const SubsystemTitle& title : ReadSubsystemTitles(*b, codePage))
      titles += (titles.empty() ? "" : "; ") + std::to_string(title.number) + " — «" + title.title + "»";
    rows.push_back({"Названия подсистем", titles.empty() ? "нет" : titles});
  }
  if (const Bytes* b = block(regs::ConfigCode)) {
    const std::uint32_t code = ReadConfigCode(*b);
    rows.push_back({"Код конфигурации", std::to_string(code)});
  }
  return rows;
}

// A slot counts as the group's when the written header marks it, or, without a written header,
// when its own record was written. For example, a header marking slots 0 and 2 gives two channels
// even if only slot 0's record was sent; slot 2 is then flagged as not written.
ChannelGroupFacts GroupFacts(const ChannelGroupRow& row, const AcceptedBlocks& written,
                             const CodePage& codePage) {
  ChannelGroupFacts facts;
  const auto header = written.find(row.header);
  std::vector<int> slots;
  for (int slot = 0; slot < static_cast<int>(ChannelSlots); ++slot) {
    const bool recordWritten = written.count(row.firstRecord + slot) != 0;
    if (header != written.end() ? SlotMarked(header->second, slot) : recordWritten) slots.push_back(slot);
  }
  // A written header makes the group written even when it marks no slot.
  facts.groupWritten = header != written.end() || !slots.empty();
  const auto inputs = written.find(row.inputs);
  for (int slot : slots) {
    ChannelFacts& channel = facts.channels.emplace_back();
    channel.slot = slot;
    const auto found = written.find(row.firstRecord + slot);
    // A marked slot with no record, or an empty one, keeps only its number and the flag.
    if (found == written.end() || found->second.empty()) {
      channel.recordWritten = false;
      continue;
    }
    const Bytes& record = found->second;
    const std::uint8_t code = record[0];
    const std::string_view words = KindWords(row.group, code);
    channel.kind = words.empty() ? "неизвестный вид (код " + std::to_string(code) + ")" : std::string(words);
    const format::Kind* kind = KindOfCode(row.group, code);
    // Without a format kind for the code only the kind's words are known, so name, input, constant
    // and device stay empty.
    if (kind == nullptr) continue;
    int inputNumber = -1;
    if (const format::Field* f = FieldOf(*kind, format::Record::Channel, "description"))
      channel.name = FieldText(record, f->offset, f->value, codePage);
    if (const format::Field* f = FieldOf(*kind, format::Record::Channel, "num_of_chan")) {
      // With the InputNumber encoding, one byte gives the physical input. Otherwise the field's
      // bytes name the channels the value is computed from, and SourceWords puts them into words.
      if (f->encoding == format::Encoding::InputNumber) {
        inputNumber = static_cast<int>(LittleEndian(record, f->offset, 1));
        channel.input = "вход " + std::to_string(inputNumber);
      } else {
        Bytes digits;
        for (std::size_t i = 0; i < f->value && f->offset + i < record.size(); ++i)
          digits.push_back(record[f->offset + i]);
        channel.input = SourceWords(row.group, code, digits);
      }
    }
    if (const format::Field* f = FieldOf(*kind, format::Record::Channel, "const_value")) {
      // A constant the kind does not require is zero where the scheme gave none: no value to show.
      const std::uint32_t bits = LittleEndian(record, f->offset, 4);
      const format::Member* member = format::FindMember(kind->members, "const_value");
      if (bits != 0 || (member != nullptr && member->required)) channel.constant = RussianSingle(bits);
    }
    const format::Field* type = FieldOf(*kind, format::Record::Input, "device_type");
    const format::Field* serial = FieldOf(*kind, format::Record::Input, "device_sn");
    // The sensor is read from the written inputs block at the input's record: input 2 with 40-byte
    // input records starts at byte 80, and the field's own offset is added to that. Only the
    // InputNumber branch sets inputNumber, so channels computed from others get no device.
    if (type != nullptr && inputs != written.end() && inputNumber >= 0 &&
        static_cast<std::size_t>(inputNumber) < MeterInputs) {
      const std::size_t at = static_cast<std::size_t>(inputNumber) * row.InputSize();
      channel.device = FieldText(inputs->second, at + type->offset, type->value, codePage);
      if (serial != nullptr) {
        const std::string sn = FieldText(inputs->second, at + serial->offset, serial->value, codePage);
        // "№" stays with its number where the cell wraps.
        if (!sn.empty())
          channel.device += (channel.device.empty() ? "" : ", ") + std::string("зав.\u00A0№\u00A0") + sn;
      }
    }
  }
  return facts;
}

std::string WrittenUnit(ChannelGroup group, const AcceptedBlocks& written) {
  // A unit block counts only when written whole; one that was not passes an empty name to
  // GroupUnit, which chooses the unit from the two names.
  const auto unitName = [&written](const RegisterBlock& reg,
                                   UnitValue (*read)(BlockBytes)) -> std::string_view {
    const Bytes* b = WholeBlock(written, reg);
    return b != nullptr ? read(*b).name : std::string_view();
  };
  return GroupUnit(group, unitName(regs::PressureUnit, ReadPressureUnit),
                   unitName(regs::HeatUnit, ReadHeatUnit));
}

}  // namespace velmo
