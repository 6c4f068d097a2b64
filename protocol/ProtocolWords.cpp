/*
 * Turns meter facts into the Russian words of the protocol page through small constant tables:
 * channel kinds by group and code, group names and fixed units in ChannelGroup order, and general
 * blocks by register. Lookups scan the tables linearly and fall back to empty words or a generic
 * "регистр N". RussianNumber formats a single from its shortest round-trip digits.
 */
#include "protocol/ProtocolWords.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

namespace velmo {

namespace {

// A true minus sign and a no-break space, so a negative number does not read as a hyphen and a
// grouped number does not break across lines.
constexpr std::string_view Minus = "\u2212";
constexpr std::string_view NoBreakSpace = "\u00A0";

// One kind code of a group: its words and, for a kind whose digits each name a channel of their
// own group, those parts in digit order (none: the digits are channels of the kind's own group).
struct KindRow {
  ChannelGroup group;
  std::uint8_t code;
  std::string_view words;
  // Unused entries stay empty; SourceWords takes an empty first entry to mean a kind without
  // parts, and an empty later one to mean a digit with no word.
  std::array<std::string_view, 5> parts{};
};

// Matched by group and code together, so the same code in two groups names different kinds.
constexpr KindRow Kinds[] = {
    {ChannelGroup::Volume, 0, "объём по расходомеру"},
    {ChannelGroup::Volume, 5, "объём по расходомеру с контролем сети 220 В"},
    {ChannelGroup::Volume, 17, "объём по выходу расходомера"},
    {ChannelGroup::Volume, 2, "постоянный объём"},
    {ChannelGroup::Volume, 3, "разность объёмов"},
    {ChannelGroup::Volume, 4, "средний из двух объёмов"},
    {ChannelGroup::Volume, 6, "наименьший часовой объём"},
    {ChannelGroup::Volume, 7, "наибольший часовой объём"},
    {ChannelGroup::Temperature, 1, "термометр сопротивления 100П"},
    {ChannelGroup::Temperature, 2, "термометр сопротивления 500П"},
    {ChannelGroup::Temperature, 5, "термометр сопротивления Pt100"},
    {ChannelGroup::Temperature, 6, "термометр сопротивления Pt500"},
    {ChannelGroup::Temperature, 8, "постоянная температура"},
    {ChannelGroup::Temperature, 9, "температура холодного источника"},
    {ChannelGroup::Temperature, 10, "разность температур"},
    {ChannelGroup::Temperature, 11, "средняя из двух температур"},
    {ChannelGroup::Pressure, 0, "датчик давления с токовым выходом 4–20 мА"},
    {ChannelGroup::Pressure, 1, "датчик давления с токовым выходом 0–20 мА"},
    {ChannelGroup::Pressure, 2, "датчик давления с токовым выходом 0–5 мА"},
    {ChannelGroup::Pressure, 3, "постоянное давление"},
    {ChannelGroup::Pressure, 4, "разность давлений"},
    {ChannelGroup::Pressure, 5, "среднее из двух давлений"},
    {ChannelGroup::Pressure, 6, "давление холодного источника"},
    {ChannelGroup::Mass, 0, "масса по объёму, температуре и давлению", {"объём", "температура", "давление"}},
    {ChannelGroup::Mass, 1, "постоянная масса"},
    {ChannelGroup::Mass, 2, "разность масс"},
    {ChannelGroup::Mass, 3, "средняя из двух масс"},
    {ChannelGroup::Energy,
     0,
     "тепловая энергия",
     {"масса", "температура", "температура", "давление", "давление"}},
    {ChannelGroup::Energy,
     2,
     "тепловая энергия по наименьшим значениям",
     {"масса", "температура", "температура", "давление", "давление"}},
    {ChannelGroup::Energy,
     3,
     "тепловая энергия по наибольшим значениям",
     {"масса", "температура", "температура", "давление", "давление"}},
    {ChannelGroup::Energy, 1, "разность энергий"},
};

const KindRow* KindRowOf(ChannelGroup group, std::uint8_t code) {
  for (const KindRow& row : Kinds)
    if (row.group == group && row.code == code) return &row;
  return nullptr;
}

struct GroupRow {
  std::string_view title, channels, channel, of, inputs, fixedUnit;
};
// In the order of ChannelGroup.
constexpr GroupRow Groups[] = {
    {"Объёмы", "каналы объёмов", "канал объёма", "объёмов", "расходомеры на входах", "м³"},
    {"Температуры", "каналы температур", "канал температуры", "температур", "термометры на входах", "°C"},
    {"Давления", "каналы давлений", "канал давления", "давлений", "датчики давления на входах", ""},
    {"Массы", "каналы масс", "канал массы", "масс", "", "т"},
    {"Энергии", "каналы энергий", "канал энергии", "энергий", "", ""},
};

// Indexes Groups by the enum's value, so the table's rows must stay in ChannelGroup order and
// cover every value.
const GroupRow& GroupOf(ChannelGroup group) { return Groups[static_cast<std::size_t>(group)]; }

// The general blocks and those the run reads, by register.
struct BlockRow {
  std::uint16_t reg;
  std::string_view words;
};
constexpr BlockRow Blocks[] = {
    {regs::MeterType.reg, "тип прибора"},
    {regs::InterfaceVersion.reg, "версия интерфейса"},
    {regs::SerialNumber.reg, "заводской номер"},
    {regs::HeatingSeason.reg, "отопительный сезон и температура холодного источника"},
    {regs::MonthStart.reg, "начало отчётного месяца"},
    {regs::ArchiveRecord.reg, "состав архивной записи"},
    {regs::ArchiveObis.reg, "коды OBIS архивной записи"},
    {regs::ConfigDate.reg, "дата создания конфигурации"},
    {regs::Clock.reg, "часы прибора"},
    {regs::PressureUnit.reg, "единицы давления"},
    {regs::HeatUnit.reg, "единицы тепловой энергии"},
    {regs::SubsystemCount.reg, "количество подсистем"},
    {regs::SubsystemTitles.reg, "названия подсистем"},
    {regs::ConfigCode.reg, "код конфигурации"},
};

// The whole part's digits grouped by three when there are five or more.
std::string Grouped(std::string_view digits) {
  // Puts a space before each digit that has a multiple of three digits from it to the end:
  // "1234567" becomes 1 234 567, while four digits or fewer stay as they are.
  if (digits.size() < 5) return std::string(digits);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += NoBreakSpace;
    out += digits[i];
  }
  return out;
}

std::string Superscript(int exponent) {
  static constexpr std::string_view digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string out = exponent < 0 ? "⁻" : "";
  const std::string number = std::to_string(exponent < 0 ? -exponent : exponent);
  for (char c : number) out += digits[c - '0'];
  return out;
}

}  // namespace

std::string RussianNumber(float value) {
  if (std::isnan(value)) return "не число";
  if (std::isinf(value)) return value < 0 ? "минус бесконечность" : "бесконечность";
  if (value == 0) return "0";
  // The shortest digits that read back as the same single, and the power of ten of the first.
  char text[32];
  // Scientific form with no precision gives the fewest digits that read back as the same float,
  // e.g. 9.9999994e+08; the sign is added below as a minus sign.
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
  if (ec != std::errc()) return "?";
  const std::string_view shown(text, static_cast<std::size_t>(end - text));
  const std::size_t e = shown.find('e');
  int exponent = 0;
  // from_chars accepts a leading '-' but not '+', so a '+' after 'e' is stepped over.
  std::from_chars(shown.data() + e + (shown[e + 1] == '+' ? 2 : 1), shown.data() + shown.size(), exponent);
  std::string digits;
  for (char c : shown.substr(0, e))
    if (c != '.') digits += c;
  std::string out = value < 0 ? std::string(Minus) : std::string();
  // Below −4 is under 0,0001, and above 8 is a thousand million or more; these keep a comma after
  // the first digit, as in 1,5·10¹².
  if (exponent < -4 || exponent > 8) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "," + digits.substr(1);
    return out + "·10" + Superscript(exponent);
  }
  // 0.00123 has digits 123 and exponent −3, which gives "0," then two zeros then 123: 0,00123.
  if (exponent < 0) return out + "0," + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  // The first exponent+1 digits form the whole part, padded with zeros: digits 99999994 with
  // exponent 8 pad to 999999940, which is grouped as 999 999 940.
  const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() < whole) digits.append(whole - digits.size(), '0');
  out += Grouped(digits.substr(0, whole));
  if (digits.size() > whole) out += "," + digits.substr(whole);
  return out;
}

std::string RussianSingle(std::uint32_t bits) { return RussianNumber(std::bit_cast<float>(bits)); }

std::string_view KindWords(ChannelGroup group, std::uint8_t code) {
  const KindRow* row = KindRowOf(group, code);
  return row != nullptr ? row->words : std::string_view();
}

// Kinds with parts name each digit by its part and drop the "канал" prefix: energy kind 0 with
// digits 1 to 5 gives "масса 1, температура 2, …"; a digit with no part gets only its number.
std::string SourceWords(ChannelGroup group, std::uint8_t code, std::span<const std::uint8_t> digits) {
  const KindRow* row = KindRowOf(group, code);
  const bool parts = row != nullptr && !row->parts[0].empty();
  std::string out = parts ? "" : digits.size() == 1 ? "канал " : "каналы ";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0) out += ", ";
    if (parts && i < row->parts.size() && !row->parts[i].empty()) out += std::string(row->parts[i]) + " ";
    out += std::to_string(digits[i]);
  }
  return out;
}

std::string_view GroupTitle(ChannelGroup group) { return GroupOf(group).title; }
std::string_view GroupChannels(ChannelGroup group) { return GroupOf(group).channels; }

std::string GroupUnit(ChannelGroup group, std::string_view pressureUnit, std::string_view heatUnit) {
  // Pressure and energy units come from the meter's unit blocks and are rewritten for print; an
  // empty name stays empty.
  if (group == ChannelGroup::Pressure) return PrintedUnit(pressureUnit);
  if (group == ChannelGroup::Energy) return PrintedUnit(heatUnit);
  return std::string(GroupOf(group).fixedUnit);
}

// Works on bytes: '*' becomes a middle dot, and a final '2' becomes ² only after a non-space, so
// "кгс/см2" prints "кгс/см²", while a lone "2" is kept.
std::string PrintedUnit(std::string_view formatName) {
  std::string out;
  for (std::size_t i = 0; i < formatName.size(); ++i) {
    if (formatName[i] == '*')
      out += "·";
    else if (formatName[i] == '2' && i + 1 == formatName.size() && i > 0 && formatName[i - 1] != ' ')
      out += "²";
    else
      out += formatName[i];
  }
  return out;
}

std::string BlockWords(std::uint16_t reg) {
  for (const BlockRow& row : Blocks)
    if (row.reg == reg) return std::string(row.words);
  // For each group, the header register is checked first, then the inputs block when the group has
  // one, then a slot; a slot of zero or more is the channel's number.
  for (const ChannelGroupRow& row : ChannelGroups) {
    const std::size_t group = static_cast<std::size_t>(row.group);
    if (reg == row.header) return "перечень каналов " + std::string(Groups[group].of);
    if (row.HasInputs() && reg == row.inputs) return std::string(Groups[group].inputs);
    if (const int slot = row.SlotOf(reg); slot >= 0)
      return std::string(Groups[group].channel) + " № " + std::to_string(slot);
  }
  return "регистр " + std::to_string(reg);
}

}  // namespace velmo
