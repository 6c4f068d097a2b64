// Generated documents against this file's own description of every record's fields, written
// apart from the steps: random kinds, slots and inputs (some outside the images), texts of random
// length in Latin, Cyrillic and letters the code page lacks, in ANSI and UTF-8 mode. Whatever the
// document, nothing is written outside the images (guard bytes here, the sanitizers in their
// build); a step that succeeds leaves every described record and input record decoding back to
// its last description; one that fails does so at the first element that cannot be taken, before
// storing anything of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "channels/ChannelSteps.h"
#include "common/CodePage.h"
#include "tests/support/Hex.h"

namespace velmo {
namespace {

using testing::ToHex;
using Span = std::span<const std::uint8_t>;

// How one field of a record is filled: f f32 member, b u8 member, c constant, L label,
// D digit bytes (width of them), I input number, A calc_average, P device_prec, T device_type
// (re-decoded), S device_sn, K the kind code.
struct Field {
  // The letter from the list above that picks how ExpectFields checks this field.
  char type;
  // Byte offset of the field inside its record or input record.
  std::size_t offset;
  // JSON member read for the 'f' and 'b' fields; the other letters take their value from the
  // Generated fields or from the kind.
  const char* member = nullptr;
  // For 'D', 'T' and 'S' this is the width in bytes. For example {'D', 29, nullptr, 6} expects six
  // digit bytes at offsets 29 to 34.
  std::size_t width = 0;  // c: the value
};

// One param_type a group accepts, with the layout its slot record must decode to.
struct Kind {
  const char* name;
  int code;  // -1: water_meter, 0 or 5 by power_check
  // Listed fields only; when a slot is described once, every byte not covered here must stay zero.
  std::vector<Field> record;
  // Whether the element also fills the group's per-input record at its input number. V_min_h has
  // an 'I' field but no input record, so this flag and the presence of 'I' are tested apart.
  bool inputRecord = false;
};

// One array FillChannels fills, paired with accessors that cut its header, slot records and input
// records out of ChannelImages.
struct Group {
  const char* array;
  ChannelGroup fill;
  std::vector<Kind> kinds;
  // inputs is null for mass and heats; their inputSize of 0 keeps the input loop from calling it.
  std::function<Span(const ChannelImages&)> header, records, inputs;
  std::size_t recordSize, inputSize;
  std::vector<Field> inputFields;
  // Offset of a byte set to 1 only in the slot of the array's last element and 0 elsewhere; only
  // pressures has one, at 22.
  std::optional<std::size_t> mark;
};

// Builds the expected layouts by hand rather than from ChannelSteps, so the test checks the steps
// against an independent description.
std::vector<Group> Groups() {
  // Turns a pointer to an array member of ChannelImages into a function returning that array as a
  // byte span.
  auto img = [](auto member) { return [member](const ChannelImages& i) { return Span(i.*member); }; };
  // At offset 0 water_meter gets 5 or 0 from power_check, not a fixed constant. Its label is 10
  // bytes at 19 and its input number is at 29.
  const std::vector<Field> volumeSensor = {
      {'c', 0},          {'f', 1, "check_min"},    {'f', 5, "check_max"},   {'f', 9, "pulse_weight"},
      {'b', 13, "tusr"}, {'f', 14, "const_value"}, {'b', 18, "event_type"}, {'L', 19},
      {'I', 29}};
  // Code 3 yields deltaV with 6 digit bytes, any other code averageV; byte 13 always holds the
  // constant 4.
  auto computedV = [](int code, std::size_t digits) {
    return Kind{code == 3 ? "deltaV" : "averageV",
                code,
                {{'c', 0, nullptr, std::size_t(code)},
                 {'f', 1, "check_min"},
                 {'f', 5, "check_max"},
                 {'c', 13, nullptr, 4},
                 {'f', 14, "const_value"},
                 {'b', 18, "event_type"},
                 {'L', 19},
                 {'D', 29, nullptr, digits}}};
  };
  // Temperature sensors carry calc_average at 14, the label at 15 and the input at 25, and they
  // own an input record.
  auto tSensor = [](const char* name, int code) {
    return Kind{name,
                code,
                {{'c', 0, nullptr, std::size_t(code)},
                 {'f', 1, "check_min"},
                 {'f', 5, "check_max"},
                 {'f', 9, "const_value"},
                 {'b', 13, "event_type"},
                 {'A', 14},
                 {'L', 15},
                 {'I', 25}},
                true};
  };
  // Computed temperatures leave byte 14 unlisted, so it must stay zero, and put digits where
  // sensors put the input.
  auto tComputed = [](const char* name, int code, std::size_t digits) {
    return Kind{name,
                code,
                {{'c', 0, nullptr, std::size_t(code)},
                 {'f', 1, "check_min"},
                 {'f', 5, "check_max"},
                 {'f', 9, "const_value"},
                 {'b', 13, "event_type"},
                 {'L', 15},
                 {'D', 25, nullptr, digits}}};
  };
  // Byte 22 between event_type and the label is absent here, because it is the pressure group's
  // mark.
  auto pSensor = [](const char* name, int code) {
    return Kind{name,
                code,
                {{'c', 0, nullptr, std::size_t(code)},
                 {'f', 1, "check_min"},
                 {'f', 5, "check_max"},
                 {'f', 9, "calibr_min"},
                 {'f', 13, "calibr_max"},
                 {'f', 17, "const_value"},
                 {'b', 21, "event_type"},
                 {'L', 23},
                 {'I', 33}},
                true};
  };
  // Unlike pSensor, the calibration fields at 9 and 13 are absent, so those bytes must stay zero.
  auto pComputed = [](const char* name, int code, std::size_t digits) {
    return Kind{name,
                code,
                {{'c', 0, nullptr, std::size_t(code)},
                 {'f', 1, "check_min"},
                 {'f', 5, "check_max"},
                 {'f', 17, "const_value"},
                 {'b', 21, "event_type"},
                 {'L', 23},
                 {'D', 33, nullptr, digits}}};
  };
  // Only the code, the label at 2 and five digit bytes at 12.
  auto energyCalc = [](const char* name, int code) {
    return Kind{name, code, {{'c', 0, nullptr, std::size_t(code)}, {'L', 2}, {'D', 12, nullptr, 5}}};
  };
  // The test cycles through these five groups by doc % groups.size(), so each gets 500 of the 2500
  // documents.
  return {
      {"volumes",
       ChannelGroup::Volume,
       {Kind{"water_meter", -1, volumeSensor, true},
        Kind{"water_out", 17, {{'c', 0, nullptr, 17}, {'L', 19}, {'I', 29}}, true},
        Kind{"V_min_h", 6, {{'c', 0, nullptr, 6}, {'L', 19}, {'I', 29}}},
        Kind{"V_max_h", 7, {{'c', 0, nullptr, 7}, {'L', 19}, {'I', 29}}}, computedV(3, 6), computedV(4, 2),
        Kind{"constantV",
             2,
             {{'c', 0, nullptr, 2}, {'c', 13, nullptr, 4}, {'f', 14, "const_value"}, {'L', 19}}}},
       img(&ChannelImages::VolumeHeader),
       img(&ChannelImages::VolumeRecords),
       img(&ChannelImages::VolumeInputs),
       VolumeRecordSize,
       VolumeInputSize,
       {{'T', 0, nullptr, 14},
        {'S', 14, nullptr, 10},
        {'b', 24, "device_du"},
        {'f', 25, "pulse_weight"},
        {'f', 29, "device_min"},
        {'f', 33, "device_max"},
        {'b', 37, "device_check_day"},
        {'b', 38, "device_check_month"},
        {'b', 39, "device_check_year"},
        {'b', 40, "device_output"}},
       std::nullopt},
      {"temperatures",
       ChannelGroup::Temperature,
       {tSensor("100П", 1), tSensor("500П", 2), tSensor("Pt100", 5), tSensor("Pt500", 6),
        Kind{"coldSourceT", 9, {{'c', 0, nullptr, 9}, {'L', 15}}}, tComputed("deltaT", 10, 6),
        tComputed("averageT", 11, 2),
        Kind{"constantT", 8, {{'c', 0, nullptr, 8}, {'f', 9, "const_value"}, {'L', 15}}}},
       img(&ChannelImages::TemperatureHeader),
       img(&ChannelImages::TemperatureRecords),
       img(&ChannelImages::TemperatureInputs),
       TemperatureRecordSize,
       TemperatureInputSize,
       {{'T', 0, nullptr, 15},
        {'S', 15, nullptr, 10},
        {'K', 25},
        {'f', 26, "device_min"},
        {'f', 30, "device_max"},
        {'P', 34},
        {'b', 35, "device_depth"},
        {'b', 36, "device_check_day"},
        {'b', 37, "device_check_month"},
        {'b', 38, "device_check_year"}},
       std::nullopt},
      {"pressures",
       ChannelGroup::Pressure,
       {pSensor("4-20mA", 0), pSensor("0-20mA", 1), pSensor("0-5mA", 2),
        Kind{"coldSourceP", 6, {{'c', 0, nullptr, 6}, {'f', 17, "const_value"}, {'L', 23}}},
        pComputed("deltaP", 4, 6), pComputed("averageP", 5, 2),
        Kind{"constantP", 3, {{'c', 0, nullptr, 3}, {'f', 17, "const_value"}, {'L', 23}}}},
       img(&ChannelImages::PressureHeader),
       img(&ChannelImages::PressureRecords),
       img(&ChannelImages::PressureInputs),
       PressureRecordSize,
       PressureInputSize,
       {{'T', 0, nullptr, 15},
        {'S', 15, nullptr, 10},
        {'f', 25, "device_min"},
        {'f', 29, "device_max"},
        {'b', 33, "device_check_day"},
        {'b', 34, "device_check_month"},
        {'b', 35, "device_check_year"}},
       22},
      {"mass",
       ChannelGroup::Mass,
       {Kind{"calcG", 0, {{'c', 0, nullptr, 0}, {'L', 11}, {'D', 21, nullptr, 3}}},
        Kind{"deltaG",
             2,
             {{'c', 0, nullptr, 2},
              {'f', 1, "balance_limit"},
              {'b', 5, "balance_control"},
              {'b', 10, "event_type"},
              {'L', 11},
              {'D', 21, nullptr, 6}}},
        Kind{"averageG", 3, {{'c', 0, nullptr, 3}, {'L', 11}, {'D', 21, nullptr, 2}}},
        Kind{"constantG", 1, {{'c', 0, nullptr, 1}, {'f', 6, "const_value"}, {'L', 11}}}},
       img(&ChannelImages::MassHeader),
       img(&ChannelImages::MassRecords),
       nullptr,
       MassRecordSize,
       0,
       {},
       std::nullopt},
      {"heats",
       ChannelGroup::Energy,
       {energyCalc("calcQ", 0), energyCalc("calcQmin", 2), energyCalc("calcQmax", 3),
        Kind{"deltaQ", 1, {{'c', 0, nullptr, 1}, {'b', 1, "event_type"}, {'L', 2}, {'D', 12, nullptr, 6}}}},
       img(&ChannelImages::EnergyHeader),
       img(&ChannelImages::EnergyRecords),
       nullptr,
       EnergyRecordSize,
       0,
       {},
       std::nullopt},
  };
}

// A function-local static, built on first use and shared by the generator, FillChannels and the
// checks, so all three convert text the same way.
const CodePage& Cp() {
  static const CodePage page("CP1251");
  return page;
}

// One generated description with what the test expects of it.
struct Generated {
  Json json;
  // A null kind is reported as fault UnknownKind.
  const Kind* kind = nullptr;  // nullptr: an unknown kind
  // As drawn: they may lie outside 0..15 and 0..5, and the JSON may hold them as decimal strings.
  std::int64_t slot = 0, input = 0;
  std::string label, deviceType, deviceSn;  // as meant, UTF-8
  bool utf8Mode = false;
  // The first reason the element must be refused, in the precedence Description checks.
  // BadConversion is the only fault where FillChannels is expected to throw ConversionError
  // instead of returning a failed StepResult.
  enum Fault { None, UnknownKind, BadSlot, BadInput, BadConversion } fault = None;
};

// All randomness comes from one mt19937, so a fixed seed replays the same documents, provided the
// order of calls is unchanged.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Both bounds are inclusive.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // Draws 1..100, so Chance(30) is true for 30 of the 100 values.
  bool Chance(int percent) { return Int(1, 100) <= percent; }

  // Picks 0..maxChars pieces, each one character that may take several UTF-8 bytes. Some, such as
  // 中, have no CP1251 byte, and long texts overrun the 10-byte label field.
  std::string Text(int maxChars) {
    static const char* pieces[] = {"a", "Z", "7", " ", "-", "П", "ж", "Ё", "я", "№", "中", "€"};
    std::string out;
    for (int n = Int(0, maxChars); n > 0; --n) out += pieces[Int(0, static_cast<int>(std::size(pieces)) - 1)];
    return out;
  }
  // Returns n to n+3 hex characters in either case, or in 5% of calls a shorter string of 0..n-1.
  // With a 4% chance one character is replaced by a non-hex one.
  std::string Digits(std::size_t n) {
    static const char* hex = "0123456789abcdefABCDEF";
    std::string out;
    const std::size_t length = Chance(5) ? Int(0, static_cast<int>(n) - 1) : n + Int(0, 3);
    for (std::size_t i = 0; i < length; ++i) out += hex[Int(0, 21)];
    // The replaced character may fall beyond the first n, where Description does not count it as
    // bad.
    if (!out.empty() && Chance(4)) out[Int(0, static_cast<int>(out.size()) - 1)] = "G -:x"[Int(0, 4)];
    return out;
  }
  // 30% plain integers and otherwise doubles in ±1e4; ExpectFields reads both with get<double>.
  Json Number() {
    if (Chance(30)) return Int(-100000, 100000);
    return std::uniform_real_distribution<double>(-1e4, 1e4)(rng_);
  }

  // Builds one array element and predicts whether FillChannels must accept it, and which fault
  // refuses it otherwise.
  Generated Description(const Group& group, bool utf8Mode) {
    Generated g;
    g.utf8Mode = utf8Mode;
    // 1% of elements lack param_type entirely; those count as unknown too, as do a further ~3%.
    const bool omitted = Chance(1), unknown = omitted || Chance(3);
    g.kind = unknown ? nullptr : &group.kinds[Int(0, static_cast<int>(group.kinds.size()) - 1)];
    const std::string name = unknown ? (Chance(50) ? "" : "Calc?") : g.kind->name;
    g.slot = Chance(8) ? std::vector<int>{-1, 16, 17, 255, 1000}[Int(0, 4)] : Int(0, 15);
    g.input = Chance(8) ? std::vector<int>{-1, 6, 7, 256}[Int(0, 3)] : Int(0, 5);
    g.label = Text(13);
    g.deviceType = Text(17);
    g.deviceSn = Text(12);
    // In UTF-8 mode the JSON holds the text's UTF-8 bytes read through the code page, while the
    // Generated fields keep the meant text for the checks to compare against.
    auto asRead = [&](const std::string& text) { return utf8Mode ? Cp().FromBytes(text) : text; };
    Json& j = g.json;
    if (!omitted) j["param_type"] = asRead(name);
    // 10% of slots are written as strings, so the step must accept numeric text as well as
    // numbers.
    j["param_index"] = Chance(10) ? Json(std::to_string(g.slot)) : Json(g.slot);
    j["description"] = asRead(g.label);
    j["device_type"] = asRead(g.deviceType);
    j["device_sn"] = asRead(g.deviceSn);
    // Every numeric member is set whatever the kind, so the step must ignore members its layout
    // does not use.
    for (const char* member : {"check_min", "check_max", "pulse_weight", "const_value", "calibr_min",
                               "calibr_max", "device_min", "device_max", "balance_limit"})
      j[member] = Number();
    // Values -300..3000 overflow a byte; ExpectFields expects the low 8 bits, so 300 gives 2C and
    // -2 gives FE.
    for (const char* member : {"tusr", "event_type", "device_du", "device_check_day", "device_check_month",
                               "device_check_year", "device_output", "device_depth", "balance_control"})
      j[member] = Int(-300, 3000);
    j["power_check"] = Chance(50);
    // Zero to two characters; 'P' expects the low byte of the first character's code, or 0 when
    // the text is empty.
    j["device_prec"] = Text(2);
    std::string calc = Digits(2);
    j["calc_average"] = calc;
    bool digitsBad = false;
    if (g.kind) {
      // A 'D' field puts hex digits into num_of_chan, while an 'I' field puts the input number
      // there. No layout has both.
      for (const Field& f : g.kind->record) {
        if (f.type == 'D') {
          const std::string digits = Digits(f.width);
          j["num_of_chan"] = digits;
          // Only the first width characters count: for width 2, "1G" is bad but "12G" is not, and
          // "7" is too short.
          digitsBad =
              digits.size() < f.width ||
              digits.substr(0, f.width).find_first_not_of("0123456789abcdefABCDEF") != std::string::npos;
        }
        if (f.type == 'I') j["num_of_chan"] = Chance(10) ? Json(std::to_string(g.input)) : Json(g.input);
        // calc_average is parsed whole, so any non-hex character or an empty string is bad; the ||
        // keeps a bad 'D' result.
        if (f.type == 'A')
          digitsBad = digitsBad || calc.empty() ||
                      calc.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos;
      }
    }
    // Counts any 'I' field, including kinds that have no input record.
    const bool hasInput = g.kind && std::any_of(g.kind->record.begin(), g.kind->record.end(),
                                                [](const Field& f) { return f.type == 'I'; });
    // The test holds the step to this precedence. An element with a bad slot and bad digits must
    // fail as BadSlot, without throwing.
    if (!g.kind)
      g.fault = Generated::UnknownKind;
    else if (g.slot < 0 || g.slot > 15)
      g.fault = Generated::BadSlot;
    else if (hasInput && (g.input < 0 || g.input > 5))
      g.fault = Generated::BadInput;
    else if (digitsBad)
      g.fault = Generated::BadConversion;
    return g;
  }

 private:
  std::mt19937 rng_;
};

// The first width bytes, or all of them if fewer; for example 14 bytes cut to width 10 leaves 10.
std::vector<std::uint8_t> Cut(const std::string& bytes, std::size_t width) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), width))};
}

// Rounds to single precision and lists the bits low byte first, so 1.0 gives 00 00 80 3F.
std::vector<std::uint8_t> F32Bytes(double value) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// c | 0x20 lowers A..F, so 'B' and 'b' both give 11. It is only called on characters already known
// to be hex.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Checks the fields of one (input) record against the description that wrote it last and
// returns the bytes they cover.
std::set<std::size_t> ExpectFields(Span record, const std::vector<Field>& fields, const Generated& g,
                                   const std::string& where) {
  // Offsets of the record that some field claims; the caller zero-checks the rest.
  std::set<std::size_t> covered;
  auto expect = [&](std::size_t offset, const std::vector<std::uint8_t>& bytes, const char* what) {
    EXPECT_EQ(ToHex(record.subspan(offset, bytes.size())), ToHex(bytes))
        << where << " " << what << " at " << offset;
    for (std::size_t i = 0; i < bytes.size(); ++i) covered.insert(offset + i);
  };
  // Expects the cut bytes plus one 00 when shorter than width, yet claims the whole width. Thus
  // "ab" in a 10-byte field checks 61 62 00 and leaves the 7 bytes after it unchecked.
  auto text = [&](std::size_t offset, std::size_t width, const std::string& bytes, const char* what) {
    std::vector<std::uint8_t> want = Cut(bytes, width);
    if (want.size() < width) want.push_back(0);
    expect(offset, want, what);
    for (std::size_t i = 0; i < width; ++i) covered.insert(offset + i);
  };
  const Json& j = g.json;
  for (const Field& f : fields) {
    switch (f.type) {
      case 'f':
        expect(f.offset, F32Bytes(j[f.member].get<double>()), f.member);
        break;
      case 'b':
        expect(f.offset, {static_cast<std::uint8_t>(j[f.member].get<std::int64_t>() & 0xFF)}, f.member);
        break;
      case 'c':
        // Offset 0 of a negative-code kind is water_meter, whose code comes from power_check.
        if (f.offset == 0 && g.kind->code < 0)
          expect(0, {static_cast<std::uint8_t>(j["power_check"].get<bool>() ? 5 : 0)}, "kind code");
        else
          expect(f.offset, {static_cast<std::uint8_t>(f.width)}, "constant");
        break;
      case 'K':
        expect(f.offset, {static_cast<std::uint8_t>(g.kind->code)}, "kind code");
        break;
      case 'L':
        // Labels are always 10 bytes and are expected in code-page bytes even in UTF-8 mode, so
        // the step must decode the JSON text back before converting.
        text(f.offset, 10, Cp().ToBytes(g.label), "description");
        break;
      case 'T':
        text(f.offset, f.width, Cp().ToBytes(g.deviceType), "device_type");
        break;
      case 'S':
        // Never re-decoded: in UTF-8 mode its UTF-8 bytes themselves reach the meter.
        text(f.offset, f.width, g.utf8Mode ? g.deviceSn : Cp().ToBytes(g.deviceSn), "device_sn");
        break;
      case 'I':
        expect(f.offset, {static_cast<std::uint8_t>(g.input)}, "input");
        break;
      // Each of the first width characters becomes one byte 0..15, so "1A" gives 01 0A; any later
      // characters are ignored.
      case 'D': {
        std::vector<std::uint8_t> digits;
        const std::string text = j["num_of_chan"].get<std::string>();
        for (std::size_t k = 0; k < f.width; ++k)
          digits.push_back(static_cast<std::uint8_t>(HexValue(text[k])));
        expect(f.offset, digits, "digits");
        break;
      }
      case 'A':
        // Parses the whole two-character string, so the value fits a byte.
        expect(f.offset,
               {static_cast<std::uint8_t>(std::stoul(j["calc_average"].get<std::string>(), nullptr, 16))},
               "calc_average");
        break;
      case 'P': {
        // The first character's code (the generator's characters are all in the BMP, one
        // UTF-16 unit each), low 8 bits.
        const std::string s = j["device_prec"].get<std::string>();
        // Decodes the first UTF-8 character by its lead byte: below 80 it is one byte, below E0
        // two, otherwise three. For П, D0 9F gives 41F, and the byte expected is 1F.
        const unsigned c = s.empty() ? 0u : static_cast<unsigned char>(s[0]);
        const unsigned code = c < 0x80   ? c
                              : c < 0xE0 ? (c & 0x1F) << 6 | (s[1] & 0x3F)
                                         : (c & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F);
        expect(f.offset, {static_cast<std::uint8_t>(code & 0xFF)}, "device_prec");
        break;
      }
    }
  }
  return covered;
}

// Each side holds 64 bytes set to A5, so a write past ChannelImages shows up as a changed guard
// byte.
struct Guarded {
  std::array<std::uint8_t, 64> front;
  ChannelImages images;
  std::array<std::uint8_t, 64> back;
};

TEST(ChannelProperty, GeneratedDocumentsStayInsideTheImagesAndDecodeBack) {
  const std::vector<Group> groups = Groups();
  // A fixed seed keeps every run generating the same 2500 documents.
  Generator gen(20250302);
  std::map<Generated::Fault, int> seen;
  for (int doc = 0; doc < 2500; ++doc) {
    const Group& group = groups[doc % groups.size()];
    const bool utf8Mode = gen.Chance(30);
    std::vector<Generated> elements;
    Json array = Json::array();
    // Arrays hold 0..10 elements, so empty arrays are exercised too.
    for (int n = gen.Int(0, 10); n > 0; --n) {
      elements.push_back(gen.Description(group, utf8Mode));
      array.push_back(elements.back().json);
    }
    const std::string where = std::string(group.array) + " #" + std::to_string(doc);

    auto guarded = std::make_unique<Guarded>();
    guarded->front.fill(0xA5);
    guarded->back.fill(0xA5);
    ChannelImages& images = guarded->images;

    // Index of the first faulty element, or elements.size() when none is faulty.
    std::size_t firstFault = elements.size();
    for (std::size_t i = 0; i < elements.size(); ++i)
      if (elements[i].fault != Generated::None) {
        firstFault = i;
        break;
      }
    const Generated::Fault fault =
        firstFault < elements.size() ? elements[firstFault].fault : Generated::None;
    // Tallied so the end of the test can require every outcome to occur.
    ++seen[fault];

    StepResult result;
    bool threw = false;
    try {
      result = FillChannels(group.fill, array, utf8Mode, Cp(), images);
    } catch (const ConversionError&) {
      threw = true;
    }
    ASSERT_TRUE(std::all_of(guarded->front.begin(), guarded->front.end(), [](auto b) { return b == 0xA5; }))
        << where;
    ASSERT_TRUE(std::all_of(guarded->back.begin(), guarded->back.end(), [](auto b) { return b == 0xA5; }))
        << where;
    // The test expects a throw exactly when the first faulty element is BadConversion. A bad
    // conversion after an earlier fault must not throw, because the step stops at the first bad
    // element.
    ASSERT_EQ(threw, fault == Generated::BadConversion) << where << " element " << firstFault + 1;
    if (threw) continue;
    // The document must succeed only when no element is faulty.
    ASSERT_EQ(result.ok, fault == Generated::None) << where << ": " << result.failure;

    if (!result.ok) {
      // Everything before the failing element, and nothing of it.
      if (fault != Generated::UnknownKind) {
        // The failure names the failing element by its 1-based position. Unknown kinds are
        // excluded, because this wording is not required of them.
        EXPECT_NE(result.failure.find("элемент " + std::to_string(firstFault + 1) + ")"), std::string::npos)
            << where << ": " << result.failure;
      }
      ChannelImages prefix;
      // A reference fill of just the elements before the fault; it must succeed since none of them
      // is faulty.
      ASSERT_TRUE(FillChannels(group.fill, Json(std::vector<Json>(array.begin(), array.begin() + firstFault)),
                               utf8Mode, Cp(), prefix)
                      .ok);
      // The reference fill marks its last slot, but the failed fill is expected to leave no mark,
      // so the mark bytes are cleared before the whole images are compared. This runs for every
      // group.
      for (std::size_t slot = 0; slot < ChannelSlots; ++slot)
        prefix.PressureRecords[slot * PressureRecordSize + 22] = 0;
      EXPECT_TRUE(std::memcmp(&prefix, &images, sizeof images) == 0) << where;
      continue;
    }

    // Element indices per slot and per input, in array order, so back() is the last description to
    // write there.
    std::map<std::size_t, std::vector<std::size_t>> bySlot, byInput;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      bySlot[static_cast<std::size_t>(elements[i].slot)].push_back(i);
      if (elements[i].kind->inputRecord) byInput[static_cast<std::size_t>(elements[i].input)].push_back(i);
    }
    std::uint32_t mask = 0;
    // Two bits per used slot: slots 0 and 3 give 3 | C0 = C3.
    for (const auto& [slot, users] : bySlot) mask |= 3u << (2 * slot);
    const Span header = group.header(images);
    // The header is read as a little-endian 32-bit value, which holds the 2 bits of all 16 slots.
    EXPECT_EQ(header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24,
              mask)
        << where;

    for (std::size_t slot = 0; slot < ChannelSlots; ++slot) {
      const Span record = group.records(images).subspan(slot * group.recordSize, group.recordSize);
      const std::string at = where + " slot " + std::to_string(slot);
      std::set<std::size_t> covered;
      // The last description of the slot decides what its fields must hold.
      if (bySlot.count(slot))
        covered = ExpectFields(record, elements[bySlot[slot].back()].kind->record,
                               elements[bySlot[slot].back()], at);
      if (group.mark) {
        // The mark follows the array's last element, not the last description of each slot.
        const bool last = !elements.empty() && static_cast<std::size_t>(elements.back().slot) == slot;
        EXPECT_EQ(record[*group.mark], last ? 1 : 0) << at << " mark";
        covered.insert(*group.mark);
      }
      // A byte no field sets stays zero, unless an earlier description of the slot set it.
      if (!bySlot.count(slot) || bySlot[slot].size() == 1)
        for (std::size_t i = 0; i < record.size(); ++i)
          if (!covered.count(i)) {
            EXPECT_EQ(record[i], 0) << at << " byte " << i;
          }
    }
    // Input records are checked the same way; the loop stops at once for groups with an inputSize
    // of 0.
    for (std::size_t input = 0; input < MeterInputs && group.inputSize != 0; ++input) {
      const Span record = group.inputs(images).subspan(input * group.inputSize, group.inputSize);
      const std::string at = where + " input " + std::to_string(input);
      std::set<std::size_t> covered;
      if (byInput.count(input))
        covered = ExpectFields(record, group.inputFields, elements[byInput[input].back()], at);
      // When an input was described more than once, bytes an earlier description set are not
      // required to be zero.
      if (!byInput.count(input) || byInput[input].size() == 1)
        for (std::size_t i = 0; i < record.size(); ++i)
          if (!covered.count(i)) {
            EXPECT_EQ(record[i], 0) << at << " byte " << i;
          }
    }
    // Stops at the first failing document, since later ones would only repeat the messages.
    if (HasFailure()) break;  // one document's worth of messages is enough to debug
  }
  // The generator must reach every outcome, or the test proves less than it says.
  for (auto fault : {Generated::None, Generated::UnknownKind, Generated::BadSlot, Generated::BadInput,
                     Generated::BadConversion})
    EXPECT_GT(seen[fault], 20) << "outcome " << fault;
}

}  // namespace
}  // namespace velmo
