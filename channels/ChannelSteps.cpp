#include "channels/ChannelSteps.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/CodePage.h"
#include "common/TextUtils.h"
#include "common/Unicode.h"
#include "document/DocumentReads.h"
#include "document/KindLists.h"

namespace velmo {

namespace {

constexpr std::size_t LabelWidth = 10;
constexpr std::size_t SerialWidth = 10;

// A description that is not an object has none of its members.
const Json& EmptyDescription() {
  static const Json empty = Json::object();
  return empty;
}

// The descriptions of a channel array in order: an array's elements, an object's values,
// nothing for anything else.
std::vector<const Json*> DescriptionsOf(const Json& array) {
  std::vector<const Json*> out;
  if (array.is_array() || array.is_object())
    for (const Json& element : array) out.push_back(element.is_object() ? &element : &EmptyDescription());
  return out;
}

int KindIndex(std::string_view name, std::span<const std::string_view> kinds) {
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (name == kinds[i]) return static_cast<int>(i);
  return -1;
}

// The kind lists through FindName, as the lookup of a sensor or calculation kind is defined.
template <std::size_t N>
std::int32_t FindKind(std::string_view name, const std::array<std::string_view, N>& kinds) {
  return FindName(name, kinds, static_cast<std::int32_t>(N) - 1);
}

StepResult Failure(std::string text) { return StepResult{false, std::move(text)}; }

// One description of one array, with the context its messages name.
class Description {
 public:
  Description(const Json& json, std::string_view array, std::size_t position, bool utf8Mode,
              const CodePage& codePage)
      : json_(json), array_(array), position_(position), utf8Mode_(utf8Mode), codePage_(codePage) {}

  std::string Kind() const {
    const std::string text = doc::Text(json_, "param_type");
    return utf8Mode_ ? codePage_.Redecode(text) : text;
  }
  std::int64_t Integer(std::string_view member) const { return doc::Integer(json_, member); }

  // Neither a slot nor an input outside the images may be taken. The element is checked
  // before anything of it is stored, and the step ends: its group is then never written.
  std::optional<StepResult> CheckSlot(std::int64_t slot) const {
    if (slot >= 0 && slot < static_cast<std::int64_t>(ChannelSlots)) return std::nullopt;
    return Failure("Недопустимый индекс параметра " + std::to_string(slot) + " (" + Place() + ")");
  }
  std::optional<StepResult> CheckInput(std::int64_t input) const {
    if (input >= 0 && input < static_cast<std::int64_t>(MeterInputs)) return std::nullopt;
    return Failure("Недопустимый номер входа " + std::to_string(input) + " (" + Place() + ")");
  }

  // "volumes, элемент 3"
  std::string Place() const { return std::string(array_) + ", элемент " + std::to_string(position_); }

  const Json& json() const { return json_; }
  bool utf8Mode() const { return utf8Mode_; }
  const CodePage& codePage() const { return codePage_; }

 private:
  const Json& json_;
  std::string_view array_;
  std::size_t position_;
  bool utf8Mode_;
  const CodePage& codePage_;
};

// Writes the fields of one record from one description; the calls of a kind follow its row of
// the layout tables, in ascending offset order.
class Fields {
 public:
  Fields(ImageBytes bytes, const Description& d, std::string_view kind)
      : bytes_(bytes), d_(d), where_(std::string(kind) + ", " + d.Place()) {}

  void Byte(std::size_t offset, std::uint8_t value) { StoreU8(bytes_, offset, value); }
  void U8(std::size_t offset, std::string_view member) { StoreU8(bytes_, offset, d_.Integer(member)); }
  void F32(std::size_t offset, std::string_view member) {
    StoreF32(bytes_, offset, doc::Real(d_.json(), member));
  }
  // description and device_type are re-decoded in UTF-8 mode; device_sn never is.
  void Text(std::size_t offset, std::size_t width, std::string_view member, bool redecodable) {
    StoreText(bytes_, offset, width, doc::Text(d_.json(), member), redecodable && d_.utf8Mode(),
              d_.codePage());
  }
  void Label(std::size_t offset) { Text(offset, LabelWidth, "description", true); }
  void Digits(std::size_t offset, std::size_t count) {
    StoreDigits(bytes_, offset, count, doc::Text(d_.json(), "num_of_chan"), where_);
  }
  void CalcAverage(std::size_t offset) {
    Byte(offset, ArchiveCombinationCode(doc::Text(d_.json(), "calc_average"), where_));
  }
  void AccuracyClass(std::size_t offset) {
    Byte(offset, AccuracyClassLetter(doc::Text(d_.json(), "device_prec")));
  }

 private:
  ImageBytes bytes_;
  const Description& d_;
  std::string where_;
};

std::uint8_t Low8(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

StepResult FillVolumeChannels(const Json& array, bool utf8Mode, const CodePage& codePage,
                              ChannelImages& images) {
  enum Kind { WaterMeter, WaterOut, VMinH, VMaxH, DeltaV, AverageV, ConstantV };
  static constexpr std::array<std::string_view, 7> Kinds = {"water_meter", "water_out", "V_min_h",  "V_max_h",
                                                            "deltaV",      "averageV",  "constantV"};
  std::size_t position = 0;
  for (const Json* element : DescriptionsOf(array)) {
    const Description d(*element, "volumes", ++position, utf8Mode, codePage);
    const std::string name = d.Kind();
    const int kind = KindIndex(name, Kinds);
    if (kind < 0) return Failure("Неизвестный тип объема: " + EscapeControls(name));
    const std::int64_t slot = d.Integer("param_index");
    if (auto failure = d.CheckSlot(slot)) return *failure;
    const bool onInput = kind <= VMaxH;
    const std::int64_t input = onInput ? d.Integer("num_of_chan") : 0;
    if (onInput)
      if (auto failure = d.CheckInput(input)) return *failure;

    Fields r(RecordOf(images.VolumeRecords, static_cast<std::size_t>(slot), VolumeRecordSize), d, name);
    switch (kind) {
      case WaterMeter:
        r.Byte(0, doc::Boolean(d.json(), "power_check") ? 5 : 0);
        r.F32(1, "check_min");
        r.F32(5, "check_max");
        r.F32(9, "pulse_weight");
        r.U8(13, "tusr");
        r.F32(14, "const_value");
        r.U8(18, "event_type");
        r.Label(19);
        r.Byte(29, Low8(input));
        break;
      case WaterOut:
      case VMinH:
      case VMaxH:
        r.Byte(0, kind == WaterOut ? 17 : kind == VMinH ? 6 : 7);
        r.Label(19);
        r.Byte(29, Low8(input));
        break;
      case DeltaV:
      case AverageV:
        r.Byte(0, kind == DeltaV ? 3 : 4);
        r.F32(1, "check_min");
        r.F32(5, "check_max");
        r.Byte(13, 4);  // the computed kinds always average over period code 4
        r.F32(14, "const_value");
        r.U8(18, "event_type");
        r.Label(19);
        r.Digits(29, kind == DeltaV ? 6 : 2);
        break;
      case ConstantV:
        r.Byte(0, 2);
        r.Byte(13, 4);
        r.F32(14, "const_value");
        r.Label(19);
        break;
    }
    if (kind == WaterMeter || kind == WaterOut) {
      // "water_out" keeps its pulse weight here only; its channel record leaves it zero.
      Fields in(RecordOf(images.VolumeInputs, static_cast<std::size_t>(input), VolumeInputSize), d, name);
      in.Text(0, 14, "device_type", true);
      in.Text(14, SerialWidth, "device_sn", false);
      in.U8(24, "device_du");
      in.F32(25, "pulse_weight");
      in.F32(29, "device_min");
      in.F32(33, "device_max");
      in.U8(37, "device_check_day");
      in.U8(38, "device_check_month");
      in.U8(39, "device_check_year");
      in.U8(40, "device_output");
    }
    MarkSlot(images.VolumeHeader, static_cast<std::size_t>(slot));
  }
  return {};
}

StepResult FillTemperatureChannels(const Json& array, bool utf8Mode, const CodePage& codePage,
                                   ChannelImages& images) {
  enum Kind { ColdSourceT, DeltaT, AverageT, ConstantT };
  static constexpr std::array<std::string_view, 4> Named = {"coldSourceT", "deltaT", "averageT", "constantT"};
  std::size_t position = 0;
  for (const Json* element : DescriptionsOf(array)) {
    const Description d(*element, "temperatures", ++position, utf8Mode, codePage);
    const std::string name = d.Kind();
    // Sensor kinds are looked up first; an empty name matches none of the list's empty slots.
    const std::int32_t sensor = FindKind(name, TemperatureSensorKinds);
    const int kind = sensor >= 0 ? -1 : KindIndex(name, Named);
    if (sensor < 0 && kind < 0) return Failure("Неизвестный тип температуры: " + EscapeControls(name));
    const std::int64_t slot = d.Integer("param_index");
    if (auto failure = d.CheckSlot(slot)) return *failure;
    const std::int64_t input = sensor >= 0 ? d.Integer("num_of_chan") : 0;
    if (sensor >= 0)
      if (auto failure = d.CheckInput(input)) return *failure;

    Fields r(RecordOf(images.TemperatureRecords, static_cast<std::size_t>(slot), TemperatureRecordSize), d,
             name);
    if (sensor >= 0) {
      const auto code = static_cast<std::uint8_t>(sensor);
      r.Byte(0, code);
      r.F32(1, "check_min");
      r.F32(5, "check_max");
      r.F32(9, "const_value");
      r.U8(13, "event_type");
      r.CalcAverage(14);
      r.Label(15);
      r.Byte(25, Low8(input));

      Fields in(RecordOf(images.TemperatureInputs, static_cast<std::size_t>(input), TemperatureInputSize), d,
                name);
      in.Text(0, 15, "device_type", true);
      in.Text(15, SerialWidth, "device_sn", false);
      in.Byte(25, code);
      in.F32(26, "device_min");
      in.F32(30, "device_max");
      in.AccuracyClass(34);
      in.U8(35, "device_depth");
      in.U8(36, "device_check_day");
      in.U8(37, "device_check_month");
      in.U8(38, "device_check_year");
    } else {
      switch (kind) {
        case ColdSourceT:
          r.Byte(0, 9);
          r.Label(15);
          break;
        case DeltaT:
        case AverageT:
          r.Byte(0, kind == DeltaT ? 10 : 11);
          r.F32(1, "check_min");
          r.F32(5, "check_max");
          r.F32(9, "const_value");
          r.U8(13, "event_type");
          r.Label(15);
          r.Digits(25, kind == DeltaT ? 6 : 2);
          break;
        case ConstantT:
          r.Byte(0, 8);
          r.F32(9, "const_value");
          r.Label(15);
          break;
      }
    }
    MarkSlot(images.TemperatureHeader, static_cast<std::size_t>(slot));
  }
  return {};
}

StepResult FillPressureChannels(const Json& array, bool utf8Mode, const CodePage& codePage,
                                ChannelImages& images) {
  enum Kind { ColdSourceP, DeltaP, AverageP, ConstantP };
  static constexpr std::array<std::string_view, 4> Named = {"coldSourceP", "deltaP", "averageP", "constantP"};
  constexpr std::size_t LastChannelMark = 22;
  std::optional<std::size_t> lastSlot;
  std::size_t position = 0;
  for (const Json* element : DescriptionsOf(array)) {
    const Description d(*element, "pressures", ++position, utf8Mode, codePage);
    const std::string name = d.Kind();
    const std::int32_t sensor = FindKind(name, PressureSensorKinds);
    const int kind = sensor >= 0 ? -1 : KindIndex(name, Named);
    if (sensor < 0 && kind < 0) return Failure("Неизвестный тип давления: " + EscapeControls(name));
    const std::int64_t slot = d.Integer("param_index");
    if (auto failure = d.CheckSlot(slot)) return *failure;
    const std::int64_t input = sensor >= 0 ? d.Integer("num_of_chan") : 0;
    if (sensor >= 0)
      if (auto failure = d.CheckInput(input)) return *failure;

    Fields r(RecordOf(images.PressureRecords, static_cast<std::size_t>(slot), PressureRecordSize), d, name);
    if (sensor >= 0) {
      r.Byte(0, static_cast<std::uint8_t>(sensor));
      r.F32(1, "check_min");
      r.F32(5, "check_max");
      r.F32(9, "calibr_min");
      r.F32(13, "calibr_max");
      r.F32(17, "const_value");
      r.U8(21, "event_type");
      r.Label(23);
      r.Byte(33, Low8(input));

      // Unlike a thermometer's, a pressure sensor's input record holds no kind code.
      Fields in(RecordOf(images.PressureInputs, static_cast<std::size_t>(input), PressureInputSize), d, name);
      in.Text(0, 15, "device_type", true);
      in.Text(15, SerialWidth, "device_sn", false);
      in.F32(25, "device_min");
      in.F32(29, "device_max");
      in.U8(33, "device_check_day");
      in.U8(34, "device_check_month");
      in.U8(35, "device_check_year");
    } else {
      switch (kind) {
        case ColdSourceP:
          r.Byte(0, 6);
          r.F32(17, "const_value");
          r.Label(23);
          break;
        case DeltaP:
        case AverageP:
          r.Byte(0, kind == DeltaP ? 4 : 5);
          r.F32(1, "check_min");
          r.F32(5, "check_max");
          r.F32(17, "const_value");
          r.U8(21, "event_type");
          r.Label(23);
          r.Digits(33, kind == DeltaP ? 6 : 2);
          break;
        case ConstantP:
          r.Byte(0, 3);
          r.F32(17, "const_value");
          r.Label(23);
          break;
      }
    }
    MarkSlot(images.PressureHeader, static_cast<std::size_t>(slot));
    lastSlot = static_cast<std::size_t>(slot);
  }
  // The meter learns where its pressure list ends from this mark: it goes to the record of the
  // last description only once the whole array has been taken. An empty array has no last one.
  if (lastSlot) images.PressureRecords[*lastSlot * PressureRecordSize + LastChannelMark] = 1;
  return {};
}

StepResult FillMassChannels(const Json& array, bool utf8Mode, const CodePage& codePage,
                            ChannelImages& images) {
  enum Kind { CalcG, DeltaG, AverageG, ConstantG };
  static constexpr std::array<std::string_view, 4> Kinds = {"calcG", "deltaG", "averageG", "constantG"};
  std::size_t position = 0;
  for (const Json* element : DescriptionsOf(array)) {
    const Description d(*element, "mass", ++position, utf8Mode, codePage);
    const std::string name = d.Kind();
    const int kind = KindIndex(name, Kinds);
    if (kind < 0) return Failure("Неизвестный тип массы: " + EscapeControls(name));
    const std::int64_t slot = d.Integer("param_index");
    if (auto failure = d.CheckSlot(slot)) return *failure;

    Fields r(RecordOf(images.MassRecords, static_cast<std::size_t>(slot), MassRecordSize), d, name);
    switch (kind) {
      case CalcG:
        r.Byte(0, 0);
        r.Label(11);
        r.Digits(21, 3);  // the volume, temperature and pressure channel
        break;
      case DeltaG:
        r.Byte(0, 2);
        r.F32(1, "balance_limit");
        r.U8(5, "balance_control");
        r.U8(10, "event_type");
        r.Label(11);
        r.Digits(21, 6);
        break;
      case AverageG:
        r.Byte(0, 3);
        r.Label(11);
        r.Digits(21, 2);
        break;
      case ConstantG:
        r.Byte(0, 1);
        r.F32(6, "const_value");
        r.Label(11);
        break;
    }
    MarkSlot(images.MassHeader, static_cast<std::size_t>(slot));
  }
  return {};
}

StepResult FillEnergyChannels(const Json& array, bool utf8Mode, const CodePage& codePage,
                              ChannelImages& images) {
  std::size_t position = 0;
  for (const Json* element : DescriptionsOf(array)) {
    const Description d(*element, "heats", ++position, utf8Mode, codePage);
    const std::string name = d.Kind();
    // Slot 1 of the calculation list is empty: code 1 belongs to "deltaQ".
    const std::int32_t calc = FindKind(name, EnergyCalcKinds);
    const bool delta = calc < 0 && name == "deltaQ";
    if (calc < 0 && !delta) return Failure("Неизвестный тип энергии: " + EscapeControls(name));
    const std::int64_t slot = d.Integer("param_index");
    if (auto failure = d.CheckSlot(slot)) return *failure;

    Fields r(RecordOf(images.EnergyRecords, static_cast<std::size_t>(slot), EnergyRecordSize), d, name);
    if (delta) {
      r.Byte(0, 1);
      r.U8(1, "event_type");
      r.Label(2);
      r.Digits(12, 6);
    } else {
      r.Byte(0, static_cast<std::uint8_t>(calc));
      r.Label(2);
      r.Digits(12, 5);  // the mass channel, temperatures 1 and 2, pressures 1 and 2
    }
    MarkSlot(images.EnergyHeader, static_cast<std::size_t>(slot));
  }
  return {};
}

}  // namespace velmo
