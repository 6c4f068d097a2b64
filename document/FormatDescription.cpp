/*
 * Builds, once, a static description of the configuration document's format. It records the root
 * members with their types, limits, patterns and required flags, and the arrays whose elements are
 * sorted by param_type into kinds. For each kind it also records the byte fields of the channel
 * and input records that its members fill. The Make builder and the small factory functions
 * compose Member values. Single and Listed put param_type second in each kind. Volumes,
 * Temperatures, Pressures, Masses and Heats assemble the arrays, and BuildRoot assembles the root.
 * RootMembers and BlockFields hand out the tables that the lookup helpers at the end search.
 */
#include "document/FormatDescription.h"

#include <algorithm>
#include <string>

#include "common/TextUtils.h"

namespace velmo::format {
namespace {

// Only upper-case digits count, as in the patterns' [0-9A-F]; "a1" fails here.
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "^([0-9A-F]{2} )*[0-9A-F]{2}$"
bool IsHexByteList(std::string_view text) {
  // A list of n bytes is 3n-1 characters long, so its length leaves 2 after division by 3: "0A 1B"
  // has 5. An empty text leaves 0 and fails, as the pattern needs at least one pair.
  if (text.size() % 3 != 2) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Positions 2, 5, 8 and so on must hold a single space; every other position must hold an
    // upper-case hexadecimal digit.
    if (i % 3 == 2 ? text[i] != ' ' : !IsUpperHex(text[i])) return false;
  }
  return true;
}

// What HexToBytes makes of a text into a block of `bytes` bytes: the count, or -1.
std::int32_t HexBytes(std::string_view text, std::int32_t bytes) {
  // A scratch block of `bytes` bytes receives the conversion; only the count HexToBytes returns is
  // used.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(bytes));
  return HexToBytes(text, block.data(), bytes - 1);
}

// The digit strings of num_of_chan: exactly `count` characters "0" to "9", "A" to "E".
TextTest DigitsTest(std::size_t count) {
  return [count](std::string_view text) {
    // The length must match exactly, and F is not among the digits: with count 2, "0E" passes
    // while "0F", "0e" and "0E1" fail.
    if (text.size() != count) return false;
    for (char c : text) {
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'E'))) return false;
    }
    return true;
  };
}

// The run reads the first `count` characters as hexadecimal digits of either case and ignores
// the rest.
TextTest DigitsRunTest(std::size_t count) {
  return [count](std::string_view text) {
    // Longer texts pass because only the first `count` characters are looked at. With count 2,
    // "0fX" passes here even though the schema pattern refuses it.
    if (text.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (HexDigitValue(text[i]) < 0) return false;
    }
    return true;
  };
}

// The failure text shared by the members whose text the run converts itself: arc texts excepted, a
// text it cannot read ends the run here.
constexpr std::string_view kConversionFails =
    "the run ends with a failed conversion (the application's general error handler)";

// Designated initializers would name every field; a small chain reads better and keeps the
// compiler's missing-initializer warning useful elsewhere.
struct Make {
  // Each setter changes the one held Member and returns *this so calls chain; the conversion
  // operator copies the finished member out.
  Member m;
  Make(std::string_view name, Type type, std::string_view title = {}) {
    m.name = name;
    m.type = type;
    m.title = title;
  }
  Make& Range(std::int64_t minimum, std::int64_t maximum) {
    m.minimum = minimum;
    m.maximum = maximum;
    return *this;
  }
  Make& MaxLength(std::optional<std::size_t> length) {
    m.maxLength = length;
    return *this;
  }
  Make& Describe(std::string_view description) {
    m.description = description;
    return *this;
  }
  Make& Pattern(std::string_view pattern, TextTest matches) {
    m.pattern = pattern;
    m.matches = std::move(matches);
    return *this;
  }
  Make& Enum(std::int64_t first, std::int64_t last) {
    // Every integer from first to last inclusive becomes an allowed value: Enum(0, 5) gives six.
    // With first > last the list stays empty.
    for (std::int64_t v = first; v <= last; ++v) m.integers.push_back(v);
    return *this;
  }
  Make& Texts(std::vector<std::string_view> texts) {
    m.texts = std::move(texts);
    return *this;
  }
  Make& Const(std::string_view constant) {
    m.constant = constant;
    return *this;
  }
  Make& Required(bool required = true) {
    m.required = required;
    return *this;
  }
  Make& Undeclared() {
    m.declared = false;
    return *this;
  }
  // RunRange and RunAccepts both write runFailure, so a member given both keeps the text of
  // whichever call came last.
  Make& RunRange(std::int64_t minimum, std::int64_t maximum, std::string_view failure) {
    m.runRange = std::make_pair(minimum, maximum);
    m.runFailure = failure;
    return *this;
  }
  Make& RunAccepts(TextTest accepts, std::string_view takes, std::string_view failure) {
    m.runAccepts = std::move(accepts);
    m.runTakes = takes;
    m.runFailure = failure;
    return *this;
  }
  Make& TakesBytes(std::int32_t bytes) {
    m.runTakesBytes = bytes;
    return *this;
  }
  operator Member() const { return m; }
};

// The shorthand builders leave a member optional unless `required` is passed.
Member Integer(std::string_view name, std::string_view title, std::int64_t minimum, std::int64_t maximum,
               bool required = false) {
  return Make(name, Type::Integer, title).Range(minimum, maximum).Required(required);
}

Member IntegerEnum(std::string_view name, std::string_view title, std::int64_t last, std::int64_t first = 0,
                   std::string_view description = {}, bool required = false) {
  return Make(name, Type::Integer, title).Describe(description).Enum(first, last).Required(required);
}

Member Number(std::string_view name, std::string_view title, bool required = false) {
  return Make(name, Type::Number, title).Required(required);
}

Member Text(std::string_view name, std::string_view title,
            std::optional<std::size_t> maxLength = std::nullopt, bool required = false) {
  return Make(name, Type::String, title).MaxLength(maxLength).Required(required);
}

Member Boolean(std::string_view name, std::string_view title) { return Make(name, Type::Boolean, title); }

// Members that mean the same in every array.
constexpr std::string_view kBadSlot = "the run stops with \"Недопустимый индекс параметра\"";
constexpr std::string_view kBadInput = "the run stops with \"Недопустимый номер входа\"";

// The schema range and the run's range are both 0 to 15. A value outside the run's range gets
// kBadSlot as its failure text.
Member ParamIndex() {
  return Make("param_index", Type::Integer, "Индекс параметра")
      .Range(0, 15)
      .Required()
      .RunRange(0, 15, kBadSlot);
}
Member Description() { return Text("description", "Описание параметра до 10 симв", 10, true); }
Member ConstValue(bool required = false) { return Number("const_value", "Значение константы", required); }
Member EventType(std::int64_t last) { return IntegerEnum("event_type", "Способ обработки НС", last); }
// Enum(0, 5) makes the schema list six allowed inputs. The run range gives the same bounds a run
// failure.
Member Input() {
  return Make("num_of_chan", Type::Integer, "Номер входа").Enum(0, 5).Required().RunRange(0, 5, kBadInput);
}
Member DevicePrompt() { return Text("device_prompt", "Описание при запросе параметров"); }
Member CheckDay() { return Integer("device_check_day", "День поверки", 1, 31); }
Member CheckMonth() { return Integer("device_check_month", "Месяц поверки", 1, 12); }
Member CheckYear() { return Integer("device_check_year", "Год поверки", 14, 99); }

// Both tables are indexed by `count`, and entries 0, 1 and 4 are empty. The calls in this file
// pass 2, 3, 5 or 6.
Member Digits(std::size_t count, std::string_view title = "Номера параметров") {
  static const std::string_view patterns[] = {"",
                                              "",
                                              "^[0123456789ABCDE]{2}$",
                                              "^[0123456789ABCDE]{3}$",
                                              "",
                                              "^[0123456789ABCDE]{5}$",
                                              "^[0123456789ABCDE]{6}$"};
  static const std::string_view takes[] = {"",
                                           "",
                                           "it uses the first 2 characters",
                                           "it uses the first 3 characters",
                                           "",
                                           "it uses the first 5 characters",
                                           "it uses the first 6 characters"};
  return Make("num_of_chan", Type::String, title)
      .Pattern(patterns[count], DigitsTest(count))
      .Required()
      .RunAccepts(DigitsRunTest(count), takes[count], kConversionFails);
}

// Type::Unstated states no JSON type; only the constant kind name is held against the value.
Member ParamTypeConst(std::string_view kind) {
  return Make("param_type", Type::Unstated, "Тип параметра").Const(kind).Required();
}

// The fields of the records, as rows: where, how, from which member.
using Fields = std::vector<Field>;

// `value` is an extra number whose meaning depends on the encoding. It is the text length for
// Label (10), the digit count for DigitsAt, and the stored code for SetIf and Fixed.
Field At(std::uint8_t offset, Encoding encoding, std::string_view member = {}, std::uint8_t value = 0) {
  return Field{Record::Channel, offset, encoding, member, value};
}
Field InputAt(std::uint8_t offset, Encoding encoding, std::string_view member = {}, std::uint8_t value = 0) {
  return Field{Record::Input, offset, encoding, member, value};
}
// The kind's code, at offset 0 of the channel record, is tied to no member.
Field Code() { return At(0, Encoding::Code); }
Field Label(std::uint8_t offset) { return At(offset, Encoding::Text, "description", 10); }
Field OnInput(std::uint8_t offset) { return At(offset, Encoding::InputNumber, "num_of_chan"); }
Field DigitsAt(std::uint8_t offset, std::uint8_t count) {
  return At(offset, Encoding::Digits, "num_of_chan", count);
}
Field F32(std::uint8_t offset, std::string_view member) { return At(offset, Encoding::F32, member); }
Field U8(std::uint8_t offset, std::string_view member) { return At(offset, Encoding::U8, member); }

// The input record's fields follow the channel record's in one list; each Field names its record,
// so their order does not place them.
Fields Joined(Fields record, const Fields& input) {
  record.insert(record.end(), input.begin(), input.end());
  return record;
}

// The sensor and calculation kinds share one schema entry whose param_type lists the slots.
Member ParamTypeList(std::vector<std::string_view> names, Type type, std::string_view title) {
  return Make("param_type", type, title).Texts(std::move(names)).Required();
}

Kind Single(std::string_view name, std::uint8_t code, std::vector<Member> members, Fields fields) {
  // Every member list here starts with param_index, so param_type becomes the second member. The
  // hourly kind in Volumes reaches it as members[1].
  members.insert(members.begin() + 1, ParamTypeConst(name));
  Kind kind;
  kind.names = {name};
  kind.members = std::move(members);
  kind.codes = {code};
  kind.fields = std::move(fields);
  return kind;
}

// The sensor and calculation kinds: one entry for several names, each with its own code.
Kind Listed(std::vector<std::pair<std::string_view, std::uint8_t>> names, Type type, std::string_view title,
            std::vector<Member> members, Fields fields) {
  // names[i] and codes[i] stay parallel; FindKind takes the code at the same index as the matched
  // name.
  Kind kind;
  for (const auto& [name, code] : names) {
    kind.names.push_back(name);
    kind.codes.push_back(code);
  }
  members.insert(members.begin() + 1, ParamTypeList(kind.names, type, title));
  kind.members = std::move(members);
  kind.fields = std::move(fields);
  return kind;
}

// Titles and lengths that differ by array.
struct Measured {
  // Titles for the check and device members of one measured quantity, with the length allowed for
  // device_type. kFlow allows 14; the temperature and pressure entries allow 15, matching their
  // input records.
  std::string_view checkMin, checkMax, deviceType, deviceSn, deviceMin, deviceMax;
  std::size_t deviceTypeLength;
};

const Measured kFlow{"Минимальный допустимый расход м3/ч",
                     "Максимальный допустимый расход м3/ч",
                     "Тип расходомера",
                     "Зав.№ расходомера",
                     "Минимальный измеряемый расход м3/ч",
                     "Максимальный измеряемый расход м3/ч",
                     14};
const Measured kTemperature{"Минимальная допустимая температура",
                            "Максимальная допустимая температура",
                            "Тип термометра",
                            "Зав.№ термометра",
                            "Минимальная измеряемая температура",
                            "Максимальная измеряемая температура",
                            15};
const Measured kPressure{"Минимальное допустимое давление",
                         "Максимальное допустимое давление",
                         "Тип датчика давления",
                         "Зав.№ датчика давления",
                         "Минимальное измеряемое давление",
                         "Максимальное измеряемое давление",
                         15};

Member CheckMin(const Measured& m) { return Number("check_min", m.checkMin); }
Member CheckMax(const Measured& m) { return Number("check_max", m.checkMax); }
Member DeviceType(const Measured& m) { return Text("device_type", m.deviceType, m.deviceTypeLength); }
Member DeviceSn(const Measured& m) { return Text("device_sn", m.deviceSn, 10); }
Member DeviceMin(const Measured& m) { return Number("device_min", m.deviceMin); }
Member DeviceMax(const Measured& m) { return Number("device_max", m.deviceMax); }

// The computed kinds of volumes, temperatures and pressures: a difference of six channels or
// an average of two.
Kind Computed(std::string_view name, std::uint8_t code, const Measured& m, std::size_t digits,
              std::int64_t lastEvent, Fields fields) {
  return Single(name, code,
                {ParamIndex(), Digits(digits), Description(), CheckMin(m), CheckMax(m), EventType(lastEvent),
                 ConstValue()},
                std::move(fields));
}

Kind Constant(std::string_view name, std::uint8_t code, Fields fields) {
  return Single(name, code, {ParamIndex(), ConstValue(true), Description()}, std::move(fields));
}

Member Array(std::string_view name, std::string_view title, bool required, std::string_view unknownKind,
             std::vector<Kind> kinds) {
  Member array = Make(name, Type::Array, title).Required(required);
  array.kinds = std::move(kinds);
  array.unknownKind = unknownKind;
  return array;
}

Member Volumes() {
  const Measured& m = kFlow;
  std::vector<Member> waterOut = {ParamIndex(),
                                  Description(),
                                  Input(),
                                  DevicePrompt(),
                                  DeviceType(m),
                                  DeviceSn(m),
                                  Integer("device_du", "Ду расходомера", 10, 255),
                                  DeviceMin(m),
                                  DeviceMax(m),
                                  CheckDay(),
                                  CheckMonth(),
                                  CheckYear(),
                                  Integer("device_output", "Номер выхода расходомера", 1, 9)};
  // The flow meter on the input: its record is shared by "water_meter" and "water_out".
  const Fields flowMeter = {
      InputAt(0, Encoding::Text, "device_type", 14),  InputAt(14, Encoding::RawText, "device_sn", 10),
      InputAt(24, Encoding::U8, "device_du"),         InputAt(25, Encoding::F32, "pulse_weight"),
      InputAt(29, Encoding::F32, "device_min"),       InputAt(33, Encoding::F32, "device_max"),
      InputAt(37, Encoding::U8, "device_check_day"),  InputAt(38, Encoding::U8, "device_check_month"),
      InputAt(39, Encoding::U8, "device_check_year"), InputAt(40, Encoding::U8, "device_output")};
  // Built before `out` but appended after it, so pulse_weight comes last among water_out's members
  // and is not declared.
  Member pulseWeight = Number("pulse_weight", "Вес импульса л/имп");
  // "water_out" keeps its pulse weight in the input record only; its channel record leaves it zero.
  Kind out = Single("water_out", 17, waterOut, Joined({Code(), Label(19), OnInput(29)}, flowMeter));
  pulseWeight.declared = false;  // read by the run, left out by the schema
  out.members.push_back(pulseWeight);

  std::vector<Member> meter = {ParamIndex(),
                               Boolean("power_check", "Контроль сети 220"),
                               CheckMin(m),
                               CheckMax(m),
                               Number("pulse_weight", "Вес импульса л/имп"),
                               IntegerEnum("tusr", "Период усреднения расхода", 4),
                               EventType(3),
                               ConstValue()};
  // waterOut is added without its first member, param_index, which `meter` already starts with.
  // water_meter thus has its own members followed by description through device_output.
  meter.insert(meter.end(), waterOut.begin() + 1, waterOut.end());

  // Unlike Input(), this one has a plain range and is optional; the run still refuses numbers
  // outside 0 to 5.
  Member input = Make("num_of_chan", Type::Integer, "Номер входа").Range(0, 5).RunRange(0, 5, kBadInput);
  // Single makes a one-name kind, which is then turned into two names sharing one entry, with
  // codes 6 and 7. It is left out of the schema, and every member is made optional.
  Kind hourly = Single("V_min_h", 6, {ParamIndex(), Description(), input}, {Code(), Label(19), OnInput(29)});
  hourly.names = {"V_min_h", "V_max_h"};
  hourly.codes = {6, 7};
  hourly.declared = false;
  for (Member& member : hourly.members) member.required = false;
  // members[1] is the param_type Single inserted; clearing its constant stops it from pinning the
  // name to "V_min_h".
  hourly.members[1].constant = {};

  // A channel that powers its meter's check is stored with code 5 instead of its own 0.
  const Fields meterFields = Joined({Code(), At(0, Encoding::SetIf, "power_check", 5), F32(1, "check_min"),
                                     F32(5, "check_max"), F32(9, "pulse_weight"), U8(13, "tusr"),
                                     F32(14, "const_value"), U8(18, "event_type"), Label(19), OnInput(29)},
                                    flowMeter);
  // The computed kinds always average over period code 4.
  const auto computed = [](std::uint8_t digits) {
    // Offset 13 is where water_meter stores tusr; the Fixed field writes 4 there with no member
    // behind it.
    return Fields{Code(),
                  F32(1, "check_min"),
                  F32(5, "check_max"),
                  At(13, Encoding::Fixed, {}, 4),
                  F32(14, "const_value"),
                  U8(18, "event_type"),
                  Label(19),
                  DigitsAt(29, digits)};
  };
  // FindKind goes through the kinds in this order and the first matching name wins; no name
  // appears twice here. The prefix text is the problem text for a param_type no kind lists.
  return Array(
      "volumes", "Массив описаний параметров расхода", true, "Неизвестный тип объема: ",
      {Single("water_meter", 0, meter, meterFields), out, Computed("deltaV", 3, m, 6, 3, computed(6)),
       Computed("averageV", 4, m, 2, 3, computed(2)),
       Constant("constantV", 2, {Code(), At(13, Encoding::Fixed, {}, 4), F32(14, "const_value"), Label(19)}),
       hourly});
}

Member Temperatures() {
  const Measured& m = kTemperature;
  // The first character must be 0 to 2 and the second an upper-case hexadecimal digit: "2F"
  // passes, while "30" and "2f" fail.
  auto pattern = [](std::string_view t) {
    return t.size() == 2 && t[0] >= '0' && t[0] <= '2' && IsUpperHex(t[1]);
  };
  // The run's own reading of the text.
  auto hexNumber = [](std::string_view t) { return HexNumber(t).has_value(); };
  // A text the pattern refuses can still be taken by the run. For instance "1FF" has three
  // characters, but as one hexadecimal number its low 8 bits are FF.
  Member average =
      Make("calc_average", Type::String, "способ сложения значений параметра в архив")
          .Pattern("^[012]{1}[0123456789ABCDEF]{1}$", pattern)
          .RunAccepts(
              hexNumber,
              "it reads the whole text as one hexadecimal number of up to 8 digits and keeps its low 8 bits",
              kConversionFails);
  // The four sensor names share one kind and one field layout. They differ only in the code stored
  // at offset 0 (1, 2, 5 or 6) and repeated at input offset 25.
  Kind sensor = Listed(
      {{"100П", 1}, {"500П", 2}, {"Pt100", 5}, {"Pt500", 6}}, Type::String, "Тип параметра",
      {ParamIndex(), CheckMin(m), CheckMax(m), EventType(3), ConstValue(), average, Description(), Input(),
       DevicePrompt(), DeviceType(m), DeviceSn(m), DeviceMin(m), DeviceMax(m),
       Text("device_prec", "Класс точности", 1), Integer("device_depth", "Глубина погружения", 1, 255),
       CheckDay(), CheckMonth(), CheckYear()},
      // A thermometer's input record repeats its kind code.
      {Code(), F32(1, "check_min"), F32(5, "check_max"), F32(9, "const_value"), U8(13, "event_type"),
       At(14, Encoding::CalcAverage, "calc_average"), Label(15), OnInput(25),
       InputAt(0, Encoding::Text, "device_type", 15), InputAt(15, Encoding::RawText, "device_sn", 10),
       InputAt(25, Encoding::Code), InputAt(26, Encoding::F32, "device_min"),
       InputAt(30, Encoding::F32, "device_max"), InputAt(34, Encoding::AccuracyClass, "device_prec"),
       InputAt(35, Encoding::U8, "device_depth"), InputAt(36, Encoding::U8, "device_check_day"),
       InputAt(37, Encoding::U8, "device_check_month"), InputAt(38, Encoding::U8, "device_check_year")});
  const auto computed = [](std::uint8_t digits) {
    return Fields{
        Code(),    F32(1, "check_min"), F32(5, "check_max"), F32(9, "const_value"), U8(13, "event_type"),
        Label(15), DigitsAt(25, digits)};
  };
  // coldSourceT carries only param_index and description, and its channel record holds only the
  // code and the label. averageT's event_type list ends at 2, where the other computed kinds end
  // at 3.
  return Array("temperatures", "Массив описаний параметров температур", true, "Неизвестный тип температуры: ",
               {sensor, Single("coldSourceT", 9, {ParamIndex(), Description()}, {Code(), Label(15)}),
                Computed("deltaT", 10, m, 6, 3, computed(6)), Computed("averageT", 11, m, 2, 2, computed(2)),
                Constant("constantT", 8, {Code(), F32(9, "const_value"), Label(15)})});
}

Member Pressures() {
  const Measured& m = kPressure;
  // The three current ranges share one kind with codes 0, 1 and 2. calibr_max is required and
  // calibr_min is not.
  Kind sensor = Listed(
      {{"4-20mA", 0}, {"0-20mA", 1}, {"0-5mA", 2}}, Type::String, "Тип параметра",
      {ParamIndex(), CheckMin(m), CheckMax(m), Number("calibr_min", "Значение параметра на минимальном токе"),
       Number("calibr_max", "Значение параметра на максимальном токе", true), EventType(3), ConstValue(),
       Description(), Input(), DevicePrompt(), DeviceType(m), DeviceSn(m), DeviceMin(m), DeviceMax(m),
       CheckDay(), CheckMonth(), CheckYear()},
      // Unlike a thermometer's, a pressure sensor's input record holds no kind code.
      {Code(), F32(1, "check_min"), F32(5, "check_max"), F32(9, "calibr_min"), F32(13, "calibr_max"),
       F32(17, "const_value"), U8(21, "event_type"), Label(23), OnInput(33),
       InputAt(0, Encoding::Text, "device_type", 15), InputAt(15, Encoding::RawText, "device_sn", 10),
       InputAt(25, Encoding::F32, "device_min"), InputAt(29, Encoding::F32, "device_max"),
       InputAt(33, Encoding::U8, "device_check_day"), InputAt(34, Encoding::U8, "device_check_month"),
       InputAt(35, Encoding::U8, "device_check_year")});
  const auto computed = [](std::uint8_t digits) {
    return Fields{
        Code(),    F32(1, "check_min"), F32(5, "check_max"), F32(17, "const_value"), U8(21, "event_type"),
        Label(23), DigitsAt(33, digits)};
  };
  const Fields constant = {Code(), F32(17, "const_value"), Label(23)};
  // coldSourceP and constantP write the same three fields; both require const_value.
  return Array("pressures", "Массив описаний параметров давлений", true, "Неизвестный тип давления: ",
               {sensor, Single("coldSourceP", 6, {ParamIndex(), ConstValue(true), Description()}, constant),
                Computed("deltaP", 4, m, 6, 3, computed(6)), Computed("averageP", 5, m, 2, 3, computed(2)),
                Constant("constantP", 3, constant)});
}

// The mass array is optional at the root. Its records put the label at 11 and the digit strings at
// 21.
Member Masses() {
  return Array(
      "mass", "Массив описаний параметров масс", false, "Неизвестный тип массы: ",
      {Single("calcG", 0, {ParamIndex(), Description(), Digits(3, "Индексы объёма, температуры и давления")},
              {Code(), Label(11), DigitsAt(21, 3)}),
       Single(
           "deltaG", 2,
           {ParamIndex(), Digits(6), Description(), Number("balance_limit", "Значение порога баланса масс"),
            IntegerEnum("balance_control", "Тип контроля баланса масс", 1, 0, "0 - минус, 1 - порог"),
            EventType(1)},
           {Code(), F32(1, "balance_limit"), U8(5, "balance_control"), U8(10, "event_type"), Label(11),
            DigitsAt(21, 6)}),
       Single("averageG", 3, {ParamIndex(), Digits(2), Description()}, {Code(), Label(11), DigitsAt(21, 2)}),
       Constant("constantG", 1, {Code(), F32(6, "const_value"), Label(11)})});
}

// Heats is optional like Masses; its records put the label at 2 and the digit strings at 12.
Member Heats() {
  // Code 1 belongs to "deltaQ".
  Kind calc =
      Listed({{"calcQ", 0}, {"calcQmin", 2}, {"calcQmax", 3}}, Type::Unstated,
             "Тип параметра 0-calcQ, 2-calcQmin, 3-calcQmax",
             {ParamIndex(), Description(), Digits(5, "Индексы массы, температуры 1 и 2 и давления 1 и 2")},
             {Code(), Label(2), DigitsAt(12, 5)});
  return Array("heats", "Массив описаний параметров энергии", false, "Неизвестный тип энергии: ",
               {calc, Single("deltaQ", 1, {ParamIndex(), Digits(6), Description(), EventType(2)},
                             {Code(), U8(1, "event_type"), Label(2), DigitsAt(12, 6)})});
}

Member Object(std::string_view name, std::string_view title, std::vector<Member> members) {
  Member object = Make(name, Type::Object, title);
  object.members = std::move(members);
  return object;
}

// "0 – кгс/см2, 1 – МПа": the numbers of a unit member with what they stand for.
std::string Numbered(std::span<const std::string_view> names, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : ", ") + std::to_string(i) + std::string(between) + std::string(names[i]);
  return out;
}

std::vector<Member> BuildRoot() {
  // The texts live as long as the description that views them.
  static const std::string pressureTitle = "Единицы измерения " + Numbered(PressureUnits, " – ");
  static const std::string heatUnits = Numbered(HeatUnits, "–");
  Member arcRecord =
      Make("arc_record", Type::String, "Конфигурация архивной записи")
          .Pattern("^([0-9A-F]{2} )*[0-9A-F]{2}$", IsHexByteList)
          .Required()
          .RunAccepts([](std::string_view t) { return HexBytes(t, 55) > 0; },
                      "it reads pairs of hexadecimal digits of either case between any separators "
                      "and takes at most 55 bytes",
                      "the run stops with \"Ошибка архивной записи\"")
          .TakesBytes(55);
  Member arcObis =
      Make("arc_obis", Type::String, "Коды OBIS архивной записи")
          .Pattern("^([0-9A-F]{2} )*[0-9A-F]{2}$", IsHexByteList)
          .RunAccepts([](std::string_view t) { return HexBytes(t, 90) >= 0; },
                      "it reads pairs of hexadecimal digits of either case between any separators "
                      "and takes at most 90 bytes; an empty text skips the OBIS codes",
                      "the run stops with \"Ошибка кодов OBIS архивной записи\"")
          .TakesBytes(90);
  // The run refuses a document without it, so the schema requires it too.
  Member rustest = Make("rustest", Type::String, "Признак кодировки").Const(kEncodingMarker).Required();

  std::vector<Member> titles;
  static const std::string_view names[] = {"subsystem1", "subsystem2", "subsystem3", "subsystem4",
                                           "subsystem5", "subsystem6", "subsystem7", "subsystem8"};
  static const std::string_view subsystemTitles[] = {
      "Описание подсистемы 1", "Описание подсистемы 2", "Описание подсистемы 3", "Описание подсистемы 4",
      "Описание подсистемы 5", "Описание подсистемы 6", "Описание подсистемы 7", "Описание подсистемы 8"};
  // Eight optional texts of up to 10 characters, subsystem1 to subsystem8.
  for (int i = 0; i < 8; ++i) titles.push_back(Text(names[i], subsystemTitles[i], 10));

  std::vector<Member> coldSource = {
      Integer("start_heat_day", "День начала отопительного сезона", 1, 31, true),
      Integer("start_heat_month", "Месяц начала отопительного сезона", 1, 12, true),
      Number("heat_thi", "Тхи в отопительный сезон", true),
      Integer("stop_heat_day", "День окончания отопительного сезона", 1, 31, true),
      Integer("stop_heat_month", "Месяц окончания отопительного сезона", 1, 12, true),
      Number("summer_thi", "Тхи в летний период", true)};

  // code_num is required but has no range in the schema. Its width for the meter comes from the
  // U32 block field further down.
  return {
      // Where an editor finds this schema; the run does not read it.
      Text("$schema", "Ссылка на схему документа для редактора"),
      Text("code", "Условное обозначение схемы", std::nullopt, true),
      Make("code_num", Type::Integer, "Условный номер шаблона конфигурации").Required(),
      Text("discription", "Наименование схемы", std::nullopt, true),
      Text("picture", "Ссылка на файл с графическим изображением с формулами", std::nullopt, true),
      rustest,
      Object("cold_source", "Параметры холодного источника", coldSource),
      Integer("month_start", "Дата начала отчетного месяца", 1, 31, true),
      arcRecord,
      arcObis,
      Object("config_time", "Дата создания конфигурации",
             {Integer("config_time_hour", "Час создания конфигурации", 0, 23),
              Integer("config_time_day", "День создания конфигурации", 1, 31),
              Integer("config_time_month", "Месяц создания конфигурации", 1, 12),
              Integer("config_time_year", "Год поверки", 14, 99)}),
      Object("subsystem_title", "Текстовые описания подсистем ", titles),
      IntegerEnum("pressure_unit", pressureTitle, std::ssize(PressureUnits) - 1),
      IntegerEnum("heat_unit", "Единицы измерения энергии", std::ssize(HeatUnits) - 1, 0, heatUnits),
      Volumes(),
      Temperatures(),
      Pressures(),
      Masses(),
      Heats(),
  };
}

}  // namespace

const std::vector<Member>& RootMembers() {
  // Built on the first call; C++ makes that initialisation happen once even with concurrent
  // callers, and the reference stays valid to the end of the program.
  static const std::vector<Member> root = BuildRoot();
  return root;
}

// Each row maps a root path to its block, the offset inside it, its encoding and, for the two unit
// members, the names of their values.
const std::vector<BlockField>& BlockFields() {
  // The season block holds its end before its start. The month's first day is one byte; its
  // register's second byte is always 0.
  static const std::vector<BlockField> fields = {
      {Block::HeatingSeason, "cold_source.stop_heat_day", 0, Encoding::U8},
      {Block::HeatingSeason, "cold_source.stop_heat_month", 1, Encoding::U8},
      {Block::HeatingSeason, "cold_source.start_heat_day", 2, Encoding::U8},
      {Block::HeatingSeason, "cold_source.start_heat_month", 3, Encoding::U8},
      {Block::HeatingSeason, "cold_source.summer_thi", 4, Encoding::F32},
      {Block::HeatingSeason, "cold_source.heat_thi", 8, Encoding::F32},
      {Block::MonthStart, "month_start", 0, Encoding::U8},
      {Block::PressureUnit, "pressure_unit", 0, Encoding::U16, PressureUnits},
      {Block::HeatUnit, "heat_unit", 0, Encoding::U16, HeatUnits},
      {Block::ConfigCode, "code_num", 0, Encoding::U32},
  };
  return fields;
}

namespace {

// The integer width a field carries to the meter. InputNumber counts as one byte; floats, texts
// and the other encodings give 0.
int Bits(Encoding encoding) {
  switch (encoding) {
    case Encoding::U8:
    case Encoding::InputNumber:
      return 8;
    case Encoding::U16:
      return 16;
    case Encoding::U32:
      return 32;
    default:
      return 0;
  }
}

}  // namespace

// A linear search; nullptr for a path with no row, such as a member kept only in the schema.
const BlockField* FindBlockField(std::string_view path) {
  for (const BlockField& field : BlockFields())
    if (field.path == path) return &field;
  return nullptr;
}

// For example "code_num" gives 32 and "month_start" 8. "cold_source.summer_thi" gives 0 because it
// is F32, and an unlisted path also gives 0.
int FieldBits(std::string_view rootPath) {
  for (const BlockField& field : BlockFields())
    if (field.path == rootPath) return Bits(field.encoding);
  return 0;
}

// The widest integer field the member fills wins. num_of_chan of water_meter gives 8 through
// OnInput, while in a computed kind it fills only a Digits field and gives 0.
int FieldBits(const Kind& kind, std::string_view member) {
  int bits = 0;
  for (const Field& field : kind.fields)
    if (field.member == member) bits = std::max(bits, Bits(field.encoding));
  return bits;
}

// Unstated has no JSON type name and yields an empty view.
std::string_view TypeName(Type type) {
  switch (type) {
    case Type::String:
      return "string";
    case Type::Integer:
      return "integer";
    case Type::Number:
      return "number";
    case Type::Boolean:
      return "boolean";
    case Type::Object:
      return "object";
    case Type::Array:
      return "array";
    case Type::Unstated:
      break;
  }
  return {};
}

const Member* FindMember(const std::vector<Member>& members, std::string_view name) {
  for (const Member& member : members) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

// An empty param_type never matches. Otherwise "Pt100" in temperatures matches the sensor kind at
// index 2 and sets *code to 5. A name with no code at its index gives 0, and `code` may be null.
const Kind* FindKind(const Member& array, std::string_view paramType, std::uint8_t* code) {
  if (paramType.empty()) return nullptr;
  for (const Kind& kind : array.kinds) {
    for (std::size_t i = 0; i < kind.names.size(); ++i) {
      if (kind.names[i] != paramType) continue;
      if (code != nullptr) *code = i < kind.codes.size() ? kind.codes[i] : 0;
      return &kind;
    }
  }
  return nullptr;
}

}  // namespace velmo::format
