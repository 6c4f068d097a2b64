// The five channel steps, byte for byte: every kind of every array against its record's bytes
// written out field by field, then the rules that cut across kinds (labels, code pages, digit strings,
// duplicate slots, shared inputs, the pressure mark, indexes outside the images, failures).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channels/ChannelSteps.h"
#include "common/CodePage.h"
#include "tests/support/Hex.h"

namespace velmo {
namespace {

using testing::ToHex;

// Builds the CP1251 code page once, on first call, and hands every test the same instance, so each
// call to FillChannels here converts text through one shared table.
const CodePage& Cp1251() {
  static const CodePage page("CP1251");
  return page;
}

using FillStep = ChannelGroup;

// Parses the array text before the step runs, so malformed JSON throws from Json::parse rather
// than yielding a failed StepResult; utf8Mode defaults to false, the ANSI reading of texts.
StepResult Fill(FillStep step, const std::string& array, ChannelImages& images, bool utf8Mode = false) {
  return FillChannels(step, Json::parse(array), utf8Mode, Cp1251(), images);
}

// Records lie back to back from offset 0, so record i starts at i * size; with size 40 and i 2
// that is bytes 80 to 119. By the std::span rules, (i + 1) * size must not exceed the image size.
std::span<const std::uint8_t> Record(std::span<const std::uint8_t> image, std::size_t size, std::size_t i) {
  return image.subspan(i * size, size);
}

// Record `index` of the image is `expected`; every other record is all zero.
void ExpectOnly(std::span<const std::uint8_t> image, std::size_t size, int index, std::string_view expected,
                const std::string& what) {
  // Walks only whole records, image.size() / size of them. An index of -1 never equals a cast loop
  // counter, so every record is then expected to be all zero.
  for (std::size_t i = 0; i < image.size() / size; ++i) {
    const std::string want =
        static_cast<int>(i) == index ? ToHex(expected) : ToHex(std::vector<std::uint8_t>(size));
    // The message carries the case text and the record number, so a failure names the slot that
    // differs.
    EXPECT_EQ(ToHex(Record(image, size, i)), want) << what << ", record " << i;
  }
}

// One kind of a group: a patch that turns the base description into that kind, the expected bytes
// of slot 3, and the input record the kind's device data must land in with its expected bytes.
struct KindCase {
  const char* patch;   // merged over the group's base description
  const char* record;  // slot 3
  int input;           // the input record the kind fills, -1 none
  // Left null when input is -1; RunKindCases then passes an empty text instead and never reads
  // this.
  const char* inputRecord;
};

// Shared driver for the five kind tests. The accessors let one loop read any group's header,
// records and inputs; an inputSize of 0 skips the input check for groups with no input image. Each
// case checks three things: the header shows slot 3, only slot 3 holds bytes, and only the named
// input record holds bytes.
void RunKindCases(FillStep step, const char* base, const std::vector<KindCase>& cases,
                  std::function<std::span<const std::uint8_t>(const ChannelImages&)> records,
                  std::size_t recordSize,
                  std::function<std::span<const std::uint8_t>(const ChannelImages&)> inputs,
                  std::size_t inputSize,
                  std::function<std::span<const std::uint8_t>(const ChannelImages&)> header) {
  for (const KindCase& c : cases) {
    // The base is parsed again for each case, so a patch from an earlier case never carries over.
    Json description = Json::parse(base);
    // merge_patch replaces same-named members of the base; for example "num_of_chan": "5" replaces
    // the base's 2, and members the patch lacks keep their base values.
    description.merge_patch(Json::parse(c.patch));
    // Fresh images for every case, so bytes left by an earlier kind cannot make a later one pass.
    ChannelImages images;
    const StepResult result = FillChannels(step, Json::array({description}), false, Cp1251(), images);
    // An ASSERT inside a helper returns from the helper only: a failing case ends RunKindCases,
    // and the cases after it are not run.
    ASSERT_TRUE(result.ok) << c.patch << ": " << result.failure;
    // Slot 3 owns bits 6 and 7 of header byte 0, hence C0 in the first byte and zeros in the rest.
    EXPECT_EQ(ToHex(header(images)), "C0 00 00 00") << c.patch;
    ExpectOnly(records(images), recordSize, 3, c.record, c.patch);
    // An empty expected text stands in when there is no input, so no string_view is built from a
    // null pointer; with index -1 that text is never compared.
    if (inputSize != 0)
      ExpectOnly(inputs(images), inputSize, c.input, c.input < 0 ? "" : c.inputRecord, c.patch);
  }
}

// Every field of a description carries its own value, so a field at a wrong offset shows:
// f32 1 = 0000803F, 2 = 00000040, 2.5 = 00002040, 4 = 00008040, 0.5 = 0000003F, 10 = 00002041,
// 3 = 00004040, 1.6 = CDCCCC3F, 0.25 = 0000803E.
TEST(ChannelSteps, VolumeKindsFillTheirRowOfTheTable) {
  // param_index 3 places the record in slot 3 and num_of_chan 2 places the device data in input
  // record 2. The expected input bytes hold nothing from device_prompt.
  const char* base = R"({"param_index": 3, "power_check": false, "check_min": 1, "check_max": 2,
    "pulse_weight": 2.5, "tusr": 3, "const_value": 4, "event_type": 2, "description": "Flow1",
    "num_of_chan": 2, "device_prompt": "ignored", "device_type": "VSR-50", "device_sn": "SN123",
    "device_du": 50, "device_min": 0.5, "device_max": 10, "device_check_day": 14,
    "device_check_month": 7, "device_check_year": 24, "device_output": 1})";
  // The device data expected in input record 2: the two texts, device_du 50 as 32, pulse_weight
  // 2.5 again, the range 0.5 to 10, the date 14, 7, 24 as 0E 07 18, and device_output 1.
  const char* device = "'VSR-50' Z8 'SN123' Z5 32 00002040 0000003F 00002041 0E 07 18 01";
  // The first byte is the kind code, and power_check true turns water_meter's 00 into 05. Only
  // water_meter and water_out fill an input; V_min_h and V_max_h fill none even with num_of_chan
  // set. A string "5" reads as 5. Digit strings become one byte per hex digit, in either letter
  // case: "1a2B3c" gives 01 0A 02 0B 03 0C. deltaV takes six digits, while averageV and the
  // volume-per-hour kinds take two.
  RunKindCases(
      ChannelGroup::Volume, base,
      {
          {R"({"param_type": "water_meter"})",
           "00 0000803F 00000040 00002040 03 00008040 02 'Flow1' Z5 02 Z6", 2, device},
          {R"({"param_type": "water_meter", "power_check": true})",
           "05 0000803F 00000040 00002040 03 00008040 02 'Flow1' Z5 02 Z6", 2, device},
          {R"({"param_type": "water_out"})", "11 Z18 'Flow1' Z5 02 Z6", 2, device},
          {R"({"param_type": "V_min_h"})", "06 Z18 'Flow1' Z5 02 Z6", -1, nullptr},
          {R"({"param_type": "V_max_h", "num_of_chan": "5"})", "07 Z18 'Flow1' Z5 05 Z6", -1, nullptr},
          {R"({"param_type": "deltaV", "num_of_chan": "1a2B3c"})",
           "03 0000803F 00000040 Z4 04 00008040 02 'Flow1' Z5 01 0A 02 0B 03 0C 00", -1, nullptr},
          {R"({"param_type": "deltaV", "num_of_chan": "0123456789"})",
           "03 0000803F 00000040 Z4 04 00008040 02 'Flow1' Z5 00 01 02 03 04 05 00", -1, nullptr},
          {R"({"param_type": "averageV", "num_of_chan": "7E"})",
           "04 0000803F 00000040 Z4 04 00008040 02 'Flow1' Z5 07 0E Z5", -1, nullptr},
          {R"({"param_type": "constantV"})", "02 Z12 04 00008040 00 'Flow1' Z5 Z7", -1, nullptr},
      },
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.VolumeRecords); }, VolumeRecordSize,
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.VolumeInputs); }, VolumeInputSize,
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.VolumeHeader); });
}

TEST(ChannelSteps, TemperatureKindsFillTheirRowOfTheTable) {
  // calc_average "1A" is expected as byte 1A in the sensor record, device_prec "B" as 42 and
  // device_depth 80 as 50 in the input record.
  const char* base = R"({"param_index": 3, "check_min": 1, "check_max": 2, "const_value": 4, "event_type": 2,
    "calc_average": "1A", "description": "T1", "num_of_chan": 1, "device_type": "KTPTR-01",
    "device_sn": "77", "device_min": 0.5, "device_max": 10, "device_prec": "B", "device_depth": 80,
    "device_check_day": 14, "device_check_month": 7, "device_check_year": 24})";
  // The four resistance kinds differ only in the code in byte 0; all else comes from the base.
  auto sensor = [](const char* code) {
    return std::string(code) + " 0000803F 00000040 00008040 02 1A 'T1' Z8 01 Z6";
  };
  // The same kind code is repeated in the input record after the serial number.
  auto device = [](const char* code) {
    return std::string("'KTPTR-01' Z7 '77' Z8 ") + code + " 0000003F 00002041 42 50 0E 07 18";
  };
  // The strings are named locals so the c_str() pointers in the case list stay valid for the whole
  // RunKindCases call.
  const std::string s1 = sensor("01"), s2 = sensor("02"), s5 = sensor("05"), s6 = sensor("06");
  const std::string d1 = device("01"), d2 = device("02"), d5 = device("05"), d6 = device("06");
  // Each resistance kind fills input record 1, set by num_of_chan 1. The calculated kinds write 00
  // where calc_average goes, and deltaT and averageT take six and two digits.
  RunKindCases(
      ChannelGroup::Temperature, base,
      {
          {R"({"param_type": "100П"})", s1.c_str(), 1, d1.c_str()},
          {R"({"param_type": "500П"})", s2.c_str(), 1, d2.c_str()},
          {R"({"param_type": "Pt100"})", s5.c_str(), 1, d5.c_str()},
          {R"({"param_type": "Pt500"})", s6.c_str(), 1, d6.c_str()},
          {R"({"param_type": "coldSourceT"})", "09 Z14 'T1' Z8 Z7", -1, nullptr},
          {R"({"param_type": "deltaT", "num_of_chan": "123456"})",
           "0A 0000803F 00000040 00008040 02 00 'T1' Z8 01 02 03 04 05 06 00", -1, nullptr},
          {R"({"param_type": "averageT", "num_of_chan": "12"})",
           "0B 0000803F 00000040 00008040 02 00 'T1' Z8 01 02 Z5", -1, nullptr},
          {R"({"param_type": "constantT"})", "08 Z8 00008040 Z2 'T1' Z8 Z7", -1, nullptr},
      },
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.TemperatureRecords); },
      TemperatureRecordSize,
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.TemperatureInputs); },
      TemperatureInputSize,
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.TemperatureHeader); });
}

// One description is also the last one, so byte 22 of its record carries the mark.
TEST(ChannelSteps, PressureKindsFillTheirRowOfTheTable) {
  // calibr_min 3 and calibr_max 1.6 give 00004040 and CDCCCC3F. The byte 01 after event_type 02 is
  // byte 22, the mark, set because the single description is also the last one.
  const char* base = R"({"param_index": 3, "check_min": 1, "check_max": 2, "calibr_min": 3, "calibr_max": 1.6,
    "const_value": 4, "event_type": 2, "description": "P1", "num_of_chan": 4, "device_type": "SDV-I",
    "device_sn": "P-9", "device_min": 0.5, "device_max": 10, "device_check_day": 14,
    "device_check_month": 7, "device_check_year": 24})";
  const char* device = "'SDV-I' Z10 'P-9' Z7 0000003F 00002041 0E 07 18";
  // "0-5mA" with calibr_min 0 shows that a zero is written into the field and not skipped. Both
  // "ABCDEF" and "0f" show that hex letters are accepted in either case.
  RunKindCases(
      ChannelGroup::Pressure, base,
      {
          {R"({"param_type": "4-20mA"})",
           "00 0000803F 00000040 00004040 CDCCCC3F 00008040 02 01 'P1' Z8 04 Z6", 4, device},
          {R"({"param_type": "0-20mA"})",
           "01 0000803F 00000040 00004040 CDCCCC3F 00008040 02 01 'P1' Z8 04 Z6", 4, device},
          {R"({"param_type": "0-5mA", "calibr_min": 0})",
           "02 0000803F 00000040 00000000 CDCCCC3F 00008040 02 01 'P1' Z8 04 Z6", 4, device},
          {R"({"param_type": "coldSourceP"})", "06 Z16 00008040 00 01 'P1' Z8 Z7", -1, nullptr},
          {R"({"param_type": "deltaP", "num_of_chan": "ABCDEF"})",
           "04 0000803F 00000040 Z8 00008040 02 01 'P1' Z8 0A 0B 0C 0D 0E 0F 00", -1, nullptr},
          {R"({"param_type": "averageP", "num_of_chan": "0f"})",
           "05 0000803F 00000040 Z8 00008040 02 01 'P1' Z8 00 0F Z5", -1, nullptr},
          {R"({"param_type": "constantP"})", "03 Z16 00008040 00 01 'P1' Z8 Z7", -1, nullptr},
      },
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.PressureRecords); },
      PressureRecordSize,
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.PressureInputs); },
      PressureInputSize,
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.PressureHeader); });
}

TEST(ChannelSteps, MassKindsFillTheirRowOfTheTable) {
  // balance_limit 0.25 (0000803E) and balance_control 1 appear only in the deltaG record. From the
  // shared "123456", calcG keeps three digits, deltaG six and averageG two.
  const char* base = R"({"param_index": 3, "balance_limit": 0.25, "balance_control": 1, "const_value": 4,
    "event_type": 1, "description": "G1", "num_of_chan": "123456"})";
  // Mass has no input image, so the input accessor is null and its size 0 switches that check off.
  RunKindCases(
      ChannelGroup::Mass, base,
      {
          {R"({"param_type": "calcG"})", "00 Z10 'G1' Z8 01 02 03 Z4", -1, nullptr},
          {R"({"param_type": "deltaG"})", "02 0000803E 01 Z4 01 'G1' Z8 01 02 03 04 05 06 00", -1, nullptr},
          {R"({"param_type": "averageG"})", "03 Z10 'G1' Z8 01 02 Z5", -1, nullptr},
          {R"({"param_type": "constantG"})", "01 Z5 00008040 00 'G1' Z8 Z7", -1, nullptr},
      },
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.MassRecords); }, MassRecordSize,
      nullptr, 0, [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.MassHeader); });
}

TEST(ChannelSteps, EnergyKindsFillTheirRowOfTheTable) {
  // A sixth digit of a calculation kind is ignored; "deltaQ" takes it.
  const char* base = R"({"param_index": 3, "event_type": 2, "description": "Q1", "num_of_chan": "1234567"})";
  // The calc kinds write five digits and a trailing 00, and 00 in byte 1. Only deltaQ carries
  // event_type 2 in byte 1 and takes the sixth digit.
  RunKindCases(
      ChannelGroup::Energy, base,
      {
          {R"({"param_type": "calcQ"})", "00 00 'Q1' Z8 01 02 03 04 05 00", -1, nullptr},
          {R"({"param_type": "calcQmin"})", "02 00 'Q1' Z8 01 02 03 04 05 00", -1, nullptr},
          {R"({"param_type": "calcQmax"})", "03 00 'Q1' Z8 01 02 03 04 05 00", -1, nullptr},
          {R"({"param_type": "deltaQ"})", "01 02 'Q1' Z8 01 02 03 04 05 06", -1, nullptr},
      },
      [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.EnergyRecords); }, EnergyRecordSize,
      nullptr, 0, [](const ChannelImages& i) { return std::span<const std::uint8_t>(i.EnergyHeader); });
}

TEST(ChannelSteps, HeaderMarksBothBitsOfEverySlotOnce) {
  ChannelImages images;
  // Slot 15 is the highest slot the header covers, and calcQ accepts the five-digit string
  // "00000".
  ASSERT_TRUE(Fill(ChannelGroup::Energy,
                   R"([{"param_type": "calcQ", "param_index": 15, "num_of_chan": "00000"}])", images)
                  .ok);
  // Slot 15 sits in byte 15 / 4 = 3 at bits 2 * (15 % 4) = 6 and 7, giving C0 in the last byte.
  EXPECT_EQ(ToHex(images.EnergyHeader), "00 00 00 C0");

  ChannelImages several;
  // Slot 4 is described twice; the check below expects the same 03 as a single description would
  // give.
  ASSERT_TRUE(Fill(ChannelGroup::Mass, R"([{"param_type": "constantG", "param_index": 0},
    {"param_type": "constantG", "param_index": 4}, {"param_type": "constantG", "param_index": 4},
    {"param_type": "constantG", "param_index": 9}])",
                   several)
                  .ok);
  // Slot 0 gives 03 in byte 0, slot 4 gives 03 in byte 1, and slot 9 gives byte 2 at bits 2 and 3,
  // which is 0C.
  EXPECT_EQ(ToHex(several.MassHeader), "03 03 0C 00");
}

// A label of 4, 9, 10 and 11 characters written over an earlier description of the same slot:
// the zero of a text ends it inside the field, or lands in the next field once the text fills
// the field; a longer text is cut to the field and treated as one that fits. "constantV" does
// not set byte 29, so there the zero overwrites the earlier input number.
TEST(ChannelSteps, LabelFollowsTheTextFieldRule) {
  // A label to write over "ABCDEFGHIJ", with the expected bytes of the label field and of the byte
  // after it.
  struct Case {
    const char* label;
    const char* field;  // bytes 19 to 29
  } cases[] = {
      {"abcd", "'abcd' 00 'FGHIJ' 05"},  {"abcdefghi", "'abcdefghi' 00 05"},
      {"abcdefghij", "'abcdefghij' 00"}, {"abcdefghijk", "'abcdefghij' 00"},
      {"", "00 'BCDEFGHIJ' 05"},
  };
  // The first description fills the whole ten-byte label and sets input 5 in byte 29; constantV
  // then writes the same slot with only its own label.
  for (const Case& c : cases) {
    ChannelImages images;
    Json array = Json::parse(R"([{"param_type": "water_meter", "param_index": 0, "description": "ABCDEFGHIJ",
      "num_of_chan": 5}, {"param_type": "constantV", "param_index": 0}])");
    // The label is set through the JSON value, so the empty label needs no escaping in the array
    // text.
    array[1]["description"] = c.label;
    ASSERT_TRUE(FillChannels(ChannelGroup::Volume, array, false, Cp1251(), images).ok);
    // Bytes 19 to 29 are the ten-byte label field and the byte after it, which holds water_meter's
    // input number.
    EXPECT_EQ(ToHex(std::span<const std::uint8_t>(images.VolumeRecords).subspan(19, 11)), ToHex(c.field))
        << c.label;
  }
}

TEST(ChannelSteps, TextsGoToTheCodePageAndOnlyDescriptionAndDeviceTypeAreRedecoded) {
  // "Подача" in Windows-1251; a character the code page lacks becomes '?'.
  ChannelImages ansi;
  // In ANSI mode each text is encoded straight to the code page, and a character the page lacks
  // becomes 3F ('?').
  ASSERT_TRUE(Fill(ChannelGroup::Volume, R"([{"param_type": "water_meter", "param_index": 0, "num_of_chan": 0,
    "description": "Подача", "device_type": "Расходомер中", "device_sn": "№12"}])",
                   ansi)
                  .ok);
  // Six letters take six bytes of the ten-byte label field, and zeros fill the rest.
  EXPECT_EQ(ToHex(Record(ansi.VolumeRecords, VolumeRecordSize, 0).subspan(19, 10)), ToHex("CFEEE4E0F7E0 Z4"));
  // The device type has ten letters plus one unmappable character, so it takes eleven bytes; the
  // serial's three characters take three bytes.
  EXPECT_EQ(ToHex(Record(ansi.VolumeInputs, VolumeInputSize, 0).subspan(0, 24)),
            ToHex("D0E0F1F5EEE4EEECE5F0 3F 00 Z2 B9 3132 00 Z6"));

  // A UTF-8 document read as ANSI: every text arrives as the code page's reading of its UTF-8
  // bytes. The label, the device type and the kind name are re-decoded; the serial number is
  // not, so its UTF-8 bytes reach the meter as they are (cut to the field).
  const CodePage& cp = Cp1251();
  // FromBytes gives the text a CP1251 reader makes of the UTF-8 bytes, which is the form a UTF-8
  // document read as ANSI hands the step.
  auto mangle = [&](const std::string& utf8) { return cp.FromBytes(utf8); };
  Json array = Json::array({{{"param_type", mangle("100П")},
                             {"param_index", 1},
                             {"num_of_chan", 2},
                             {"calc_average", "00"},
                             {"description", mangle("Подача")},
                             {"device_type", mangle("Термометр1")},
                             {"device_sn", mangle("Зав12345")}}});
  ChannelImages utf8;
  // The true flag turns on the re-decoding of the UTF-8 mode.
  const StepResult result = FillChannels(ChannelGroup::Temperature, array, true, cp, utf8);
  ASSERT_TRUE(result.ok) << result.failure;
  auto record = Record(utf8.TemperatureRecords, TemperatureRecordSize, 1);
  // Code 01 in byte 0 shows that the mangled "100П" matched after re-decoding.
  EXPECT_EQ(record[0], 1);
  // Bytes 15 to 25 hold the re-decoded label in code page bytes, four zeros and input number 2.
  EXPECT_EQ(ToHex(record.subspan(15, 11)), ToHex("CFEEE4E0F7E0 Z4 02"));
  auto input = Record(utf8.TemperatureInputs, TemperatureInputSize, 2);
  // The device type fills ten of its fifteen bytes. The serial keeps its raw UTF-8 bytes, 6 for
  // three letters plus 5 digits, which is 11 bytes cut to the field's 10, so the final 5 is lost.
  // Byte 25 then holds kind code 01.
  EXPECT_EQ(ToHex(input.subspan(0, 26)), ToHex("D2E5F0ECEEECE5F2F031 Z5 D097D0B0D0B2 31323334 01"));
}

TEST(ChannelSteps, CyrillicLabelsFillTheirFieldByCodePageBytes) {
  ChannelImages images;
  // 10 letters fill the field, 11 are cut to 10; both leave the next field to the kind.
  ASSERT_TRUE(Fill(ChannelGroup::Energy, R"([
    {"param_type": "calcQ", "param_index": 0, "description": "Теплота123", "num_of_chan": "12345"},
    {"param_type": "calcQ", "param_index": 1, "description": "Температура", "num_of_chan": "12345"},
    {"param_type": "calcQ", "param_index": 2, "description": "Тепло", "num_of_chan": "12345"}])",
                   images)
                  .ok);
  // Each Cyrillic letter is one code page byte, so seven letters and three digits fill the ten
  // bytes exactly, and the digits follow at once with no zero.
  EXPECT_EQ(ToHex(Record(images.EnergyRecords, EnergyRecordSize, 0)),
            ToHex("00 00 D2E5EFEBEEF2E0 313233 0102030405 00"));
  // Eleven letters are cut to ten, and the next field starts straight after them.
  EXPECT_EQ(ToHex(Record(images.EnergyRecords, EnergyRecordSize, 1)),
            ToHex("00 00 D2E5ECEFE5F0E0F2F3F0 0102030405 00"));
  // Five letters leave five zero bytes before the digits.
  EXPECT_EQ(ToHex(Record(images.EnergyRecords, EnergyRecordSize, 2)),
            ToHex("00 00 D2E5EFEBEE Z5 0102030405 00"));
}

TEST(ChannelSteps, NumbersAreCutToTheirField) {
  ChannelImages images;
  ASSERT_TRUE(Fill(ChannelGroup::Volume, R"([{"param_type": "water_meter", "param_index": 0, "num_of_chan": 0,
    "tusr": 300, "event_type": -1, "check_min": 1e40, "device_check_year": 2025, "device_du": "260",
    "power_check": "yes"}])",
                   images)
                  .ok);
  auto record = Record(images.VolumeRecords, VolumeRecordSize, 0);
  // Byte 0 is the kind code with power_check applied.
  EXPECT_EQ(record[0], 5);                                // a non-empty string is true
  EXPECT_EQ(ToHex(record.subspan(1, 4)), "00 00 80 7F");  // beyond single precision: infinity
  // tusr 300 keeps its low byte: 300 - 256 = 44.
  EXPECT_EQ(record[13], 44);
  // event_type -1 keeps its low byte in two's complement, FF.
  EXPECT_EQ(record[18], 0xFF);
  auto input = Record(images.VolumeInputs, VolumeInputSize, 0);
  // device_du given as the string "260" is read as a number, and its low byte is 260 - 256 = 4.
  EXPECT_EQ(input[24], 4);
  // device_check_year 2025 = 7 * 256 + 233, so only 233 is kept.
  EXPECT_EQ(input[39], 233);
}

TEST(ChannelSteps, TemperatureCalcAverageAndAccuracyClass) {
  struct Case {
    const char* members;
    int calcAverage;  // -1: ConversionError
    // The expected input byte 34: the code page byte of device_prec's first character, or 0 when
    // the text is empty or absent.
    int letter;
  } cases[] = {
      {R"("calc_average": "1A", "device_prec": "B")", 0x1A, 0x42},
      {R"("calc_average": "2f", "device_prec": "A+")", 0x2F, 0x41},
      {R"("calc_average": "7", "device_prec": "")", 0x07, 0},
      {R"("calc_average": "1FF", "device_prec": "Д")", 0xFF, 0x14},
      {R"("calc_average": 12)", 0x12, 0},  // a number reads as its JSON text
      {R"("calc_average": "12345678")", 0x78, 0},
      {R"("calc_average": "123456789")", -1, 0},
      {R"("calc_average": "1G")", -1, 0},
      {R"("calc_average": " 1A")", -1, 0},
      {R"("calc_average": "")", -1, 0},
      {R"("device_prec": "B")", -1, 0},
  };
  // Each case is a Pt100 in slot 0 with input 0, so both of its bytes are at fixed offsets.
  for (const Case& c : cases) {
    const std::string array =
        std::string(R"([{"param_type": "Pt100", "param_index": 0, "num_of_chan": 0, )") + c.members + "}]";
    ChannelImages images;
    // Throwing cases are checked with EXPECT_THROW and skipped, since nothing about their images
    // is asserted.
    if (c.calcAverage < 0) {
      EXPECT_THROW(Fill(ChannelGroup::Temperature, array, images), ConversionError) << c.members;
      continue;
    }
    ASSERT_TRUE(Fill(ChannelGroup::Temperature, array, images).ok) << c.members;
    // Byte 14 of the sensor record holds calc_average.
    EXPECT_EQ(images.TemperatureRecords[14], c.calcAverage) << c.members;
    EXPECT_EQ(images.TemperatureInputs[34], c.letter) << c.members;
  }
  ChannelImages images;
  // The message is expected to name the field, its raw value, the kind, the array and the element
  // number counted from 1.
  try {
    Fill(ChannelGroup::Temperature, R"([{"param_type": "Pt100", "param_index": 0, "calc_average": "1G"}])",
         images);
    FAIL() << "no ConversionError";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(
        e.what(),
        "Неверное значение calc_average \"1G\" (Pt100, temperatures, элемент 1): нужно шестнадцатеричное "
        "число вида \"1A\"");
  }
}

TEST(ChannelSteps, DigitStringsTooShortOrNotHexadecimalFailTheConversion) {
  // Each element is wrong in one way only: too few digits (averageV "7", deltaT and deltaQ with
  // five), a non-hex character ("12G456", "1П3"), a trailing space, or a missing num_of_chan for
  // deltaG. calcQmin's five characters are enough in count, so the minus sign is what fails.
  struct Case {
    FillStep step;
    const char* element;
  } cases[] = {
      {ChannelGroup::Volume, R"({"param_type": "averageV", "num_of_chan": "7"})"},
      {ChannelGroup::Volume, R"({"param_type": "deltaV", "num_of_chan": "12G456"})"},
      {ChannelGroup::Temperature, R"({"param_type": "deltaT", "num_of_chan": "12345"})"},
      {ChannelGroup::Pressure, R"({"param_type": "averageP", "num_of_chan": "1 "})"},
      {ChannelGroup::Mass, R"({"param_type": "calcG", "num_of_chan": "1П3"})"},
      {ChannelGroup::Mass, R"({"param_type": "deltaG"})"},
      {ChannelGroup::Energy, R"({"param_type": "deltaQ", "num_of_chan": "12345"})"},
      {ChannelGroup::Energy, R"({"param_type": "calcQmin", "num_of_chan": "-1234"})"},
  };
  for (const Case& c : cases) {
    ChannelImages images;
    EXPECT_THROW(Fill(c.step, std::string("[") + c.element + "]", images), ConversionError) << c.element;
  }
  // A number reads as its JSON text, which is a string of digits like any other.
  ChannelImages number;
  // 123456 becomes the text "123456" and so the six bytes 01 to 06 from byte 29.
  ASSERT_TRUE(Fill(ChannelGroup::Volume, R"([{"param_type": "deltaV", "num_of_chan": 123456}])", number).ok);
  EXPECT_EQ(ToHex(Record(number.VolumeRecords, VolumeRecordSize, 0).subspan(29, 6)), "01 02 03 04 05 06");

  ChannelImages images;
  // The failing element is second, behind a valid constantV, so the message says element 2 and the
  // number of digits the kind needs.
  try {
    Fill(ChannelGroup::Volume,
         R"([{"param_type": "constantV"}, {"param_type": "averageV", "num_of_chan": "7"}])", images);
    FAIL() << "no ConversionError";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "Неверное значение num_of_chan \"7\" (averageV, volumes, элемент 2): нужно 2 "
                 "шестнадцатеричных цифры");
  }
}

TEST(ChannelSteps, UnknownKindsEndTheStepNamingTheValueAsCompared) {
  // Unknown kinds end the step with a failed StepResult, not a ConversionError. The comparison is
  // case-sensitive ("Water_meter", "pt100", "4-20MA", "calcg"). A number is reported as its text.
  // A missing param_type, an empty text, a non-object element and an array element are all
  // reported with an empty name.
  struct Case {
    FillStep step;
    const char* array;
    const char* failure;
  } cases[] = {
      {ChannelGroup::Volume, R"([{"param_type": "Water_meter"}])", "Неизвестный тип объема: Water_meter"},
      {ChannelGroup::Volume, R"([{"param_type": "constantV"}, 5])", "Неизвестный тип объема: "},
      {ChannelGroup::Temperature, R"([{"param_type": ""}])", "Неизвестный тип температуры: "},
      {ChannelGroup::Temperature, R"([{"param_type": "pt100"}])", "Неизвестный тип температуры: pt100"},
      {ChannelGroup::Pressure, R"([{"param_type": "4-20MA"}])", "Неизвестный тип давления: 4-20MA"},
      {ChannelGroup::Mass, R"([{"param_type": "calcg"}])", "Неизвестный тип массы: calcg"},
      {ChannelGroup::Energy, R"([{}])", "Неизвестный тип энергии: "},
      {ChannelGroup::Energy, R"([{"param_type": 1}])", "Неизвестный тип энергии: 1"},
      {ChannelGroup::Energy, R"([["calcQ"]])", "Неизвестный тип энергии: "},
  };
  // Each case gets its own images, since only the failure text is checked.
  for (const Case& c : cases) {
    ChannelImages images;
    const StepResult result = Fill(c.step, c.array, images);
    EXPECT_FALSE(result.ok) << c.array;
    EXPECT_EQ(result.failure, c.failure) << c.array;
  }
  // In UTF-8 mode the name is compared, and reported, after re-decoding.
  ChannelImages images;
  // The name is mangled the way a UTF-8 document read as ANSI would arrive, and the step is run in
  // UTF-8 mode.
  const StepResult result =
      FillChannels(ChannelGroup::Mass, Json::array({{{"param_type", Cp1251().FromBytes("масса")}}}), true,
                   Cp1251(), images);
  // The failure shows the re-decoded Cyrillic name, not its code page reading.
  EXPECT_EQ(result.failure, "Неизвестный тип массы: масса");
}

// An index outside the images ends the step before anything of that element is stored: the
// images stay exactly as the two good elements before it left them.
TEST(ChannelSteps, SlotsAndInputsOutsideTheImagesEndTheStep) {
  // A valid element, written twice, and a third one whose slot or input index is out of range,
  // with the failure expected for it.
  struct Case {
    FillStep step;
    const char* good;
    const char* bad;
    const char* failure;
  } cases[] = {
      {ChannelGroup::Volume, R"({"param_type": "water_meter", "param_index": 0, "num_of_chan": 0})",
       R"({"param_type": "water_meter", "param_index": 16, "num_of_chan": 0, "description": "x"})",
       "Недопустимый индекс параметра 16 (volumes, элемент 3)"},
      {ChannelGroup::Volume, R"({"param_type": "water_out", "param_index": 0, "num_of_chan": 5})",
       R"({"param_type": "water_out", "param_index": 1, "num_of_chan": 7, "description": "x"})",
       "Недопустимый номер входа 7 (volumes, элемент 3)"},
      {ChannelGroup::Volume, R"({"param_type": "V_min_h", "param_index": 0})",
       R"({"param_type": "V_min_h", "param_index": 1, "num_of_chan": 6})",
       "Недопустимый номер входа 6 (volumes, элемент 3)"},
      {ChannelGroup::Temperature, R"({"param_type": "Pt500", "param_index": 0, "calc_average": "00"})",
       R"({"param_type": "Pt500", "param_index": 1, "num_of_chan": -1, "calc_average": "00"})",
       "Недопустимый номер входа -1 (temperatures, элемент 3)"},
      {ChannelGroup::Temperature, R"({"param_type": "constantT", "param_index": 0})",
       R"({"param_type": "constantT", "param_index": -1})",
       "Недопустимый индекс параметра -1 (temperatures, элемент 3)"},
      {ChannelGroup::Pressure, R"({"param_type": "0-5mA", "param_index": 0, "num_of_chan": 0})",
       R"({"param_type": "0-5mA", "param_index": 1, "num_of_chan": 256})",
       "Недопустимый номер входа 256 (pressures, элемент 3)"},
      {ChannelGroup::Mass, R"({"param_type": "calcG", "param_index": 0, "num_of_chan": "123"})",
       R"({"param_type": "calcG", "param_index": 4294967299, "num_of_chan": "123"})",
       "Недопустимый индекс параметра 4294967299 (mass, элемент 3)"},
      {ChannelGroup::Energy, R"({"param_type": "deltaQ", "param_index": 0, "num_of_chan": "123456"})",
       R"({"param_type": "deltaQ", "param_index": 256, "num_of_chan": "123456"})",
       "Недопустимый индекс параметра 256 (heats, элемент 3)"},
  };
  // Each bound is probed at both ends where the cases allow. Slot 16 fails for volumes; input 5
  // passes while inputs 6 and 7 fail, V_min_h included, though it writes no input. -1, 256 and
  // 4294967299 fail. 4294967299 is 2^32 + 3; cut to 32 bits it would be slot 3, and here it is
  // rejected and reported in full.
  for (const Case& c : cases) {
    const Json good = Json::parse(c.good);
    ChannelImages before, images;
    // The reference images come from the two good elements alone.
    ASSERT_TRUE(FillChannels(c.step, Json::array({good, good}), false, Cp1251(), before).ok) << c.good;
    const StepResult result =
        FillChannels(c.step, Json::array({good, good, Json::parse(c.bad)}), false, Cp1251(), images);
    EXPECT_FALSE(result.ok);
    // The bad element is named by its position, 3.
    EXPECT_EQ(result.failure, c.failure);
    // Record 0 of the pressure images is where the two good pressure elements' slot 0 takes the
    // mark after a completed array; the failed run never sets it, so it is cleared before the
    // compare. For the other groups this byte is already zero.
    before.PressureRecords[22] = 0;  // the mark follows a whole array only
    // A byte-for-byte compare of the whole ChannelImages, so any stray write from the bad element
    // would show.
    EXPECT_TRUE(std::memcmp(&before, &images, sizeof images) == 0) << c.bad;
  }
}

TEST(ChannelSteps, LaterDescriptionsOfASlotOverwriteOnlyTheFieldsTheySet) {
  ChannelImages images;
  ASSERT_TRUE(Fill(ChannelGroup::Temperature, R"([
    {"param_type": "Pt100", "param_index": 2, "check_min": 1, "check_max": 2, "const_value": 4, "event_type": 2,
     "calc_average": "1A", "description": "ABCDEFGH", "num_of_chan": 3},
    {"param_type": "constantT", "param_index": 2, "const_value": 0.5, "description": "X"}])",
                   images)
                  .ok);
  // Slot 2 owns bits 4 and 5 of byte 0, which gives 30.
  EXPECT_EQ(ToHex(images.TemperatureHeader), "30 00 00 00");
  // constantT writes its code 08, const_value 0.5 and the label "X" with its zero. The check
  // values, event_type, calc_average 1A, the tail of the old label and input number 03 are left by
  // the Pt100 description.
  EXPECT_EQ(ToHex(Record(images.TemperatureRecords, TemperatureRecordSize, 2)),
            ToHex("08 0000803F 00000040 0000003F 02 1A 'X' 00 'CDEFGH' 00 00 03 Z6"));
  // Byte 25 of input record 3 still holds Pt100's code 5, since constantT fills no input.
  EXPECT_EQ(images.TemperatureInputs[3 * TemperatureInputSize + 25], 5);  // the input record stays
}

TEST(ChannelSteps, DescriptionsSharingAnInputLeaveTheLastOnesDeviceData) {
  ChannelImages images;
  ASSERT_TRUE(Fill(ChannelGroup::Volume, R"([
    {"param_type": "water_meter", "param_index": 0, "num_of_chan": 2, "device_type": "FIRST-TYPE-14C",
     "device_sn": "1111111111", "device_du": 50, "pulse_weight": 1, "device_output": 3},
    {"param_type": "water_meter", "param_index": 1, "num_of_chan": 2, "device_type": "B", "device_sn": "22",
     "device_du": 80, "pulse_weight": 2.5}])",
                   images)
                  .ok);
  // Both records keep input 2 in byte 29.
  EXPECT_EQ(images.VolumeRecords[29], 2);
  EXPECT_EQ(images.VolumeRecords[VolumeRecordSize + 29], 2);
  // The second description writes its whole record again; texts end at their zero.
  EXPECT_EQ(ToHex(Record(images.VolumeInputs, VolumeInputSize, 2)),
            ToHex("'B' 00 'RST-TYPE-14C' '22' 00 '1111111' 50 00002040 Z8 00 00 00 00"));
}

TEST(ChannelSteps, PressureMarkGoesToTheLastDescriptionOnly) {
  ChannelImages images;
  ASSERT_TRUE(Fill(ChannelGroup::Pressure, R"([{"param_type": "constantP", "param_index": 5},
    {"param_type": "constantP", "param_index": 2}, {"param_type": "constantP", "param_index": 9}])",
                   images)
                  .ok);
  // Only slot 9, the slot of the last element, has byte 22 set; slots 5 and 2 stay zero.
  for (std::size_t slot = 0; slot < ChannelSlots; ++slot)
    EXPECT_EQ(images.PressureRecords[slot * PressureRecordSize + 22], slot == 9 ? 1 : 0) << slot;

  ChannelImages none;
  // An empty array succeeds and leaves every image all zero.
  ASSERT_TRUE(Fill(ChannelGroup::Pressure, "[]", none).ok);
  const ChannelImages zero{};
  EXPECT_TRUE(std::memcmp(&none, &zero, sizeof none) == 0) << "an empty array marks nothing";

  ChannelImages failed;
  // The second element fails, so the array is never completed and slot 5 gets no mark.
  EXPECT_FALSE(Fill(ChannelGroup::Pressure,
                    R"([{"param_type": "constantP", "param_index": 5}, {"param_type": "x"}])", failed)
                   .ok);
  EXPECT_EQ(failed.PressureRecords[5 * PressureRecordSize + 22], 0);
}

TEST(ChannelSteps, ArraysThatAreNotArrays) {
  // An object's member values are its descriptions; anything else describes nothing.
  ChannelImages object;
  // For an object, each member value is taken as a description; slot 1 owns bits 2 and 3 of byte
  // 0, which gives 0C.
  ASSERT_TRUE(Fill(ChannelGroup::Mass, R"({"a": {"param_type": "constantG", "param_index": 1}})", object).ok);
  EXPECT_EQ(ToHex(object.MassHeader), "0C 00 00 00");
  const ChannelImages zero{};
  // A number, a string, null and a boolean each succeed and leave the images all zero.
  for (const char* other : {"5", "\"calcG\"", "null", "true"}) {
    ChannelImages images;
    EXPECT_TRUE(Fill(ChannelGroup::Mass, other, images).ok);
    EXPECT_TRUE(std::memcmp(&images, &zero, sizeof images) == 0) << other;
  }
}

}  // namespace
}  // namespace velmo
