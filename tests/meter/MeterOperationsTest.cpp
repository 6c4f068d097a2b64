// The meter operations against a meter in memory: what each reads into which image, what each
// sends from where, in which order, and where a failure stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "tests/meter/MeterTestSupport.h"
#include "tests/support/Hex.h"

namespace velmo {
namespace {

using testing::MemoryMeter;
using testing::ScriptedMeter;
using testing::ToHex;
using Span = std::span<const std::uint8_t>;

// A profile with a few settings changed: Profile([](auto& p) { p.type = 305; }).
template <typename Change>
VirtualMeterProfile Profile(Change change) {
  VirtualMeterProfile p;
  change(p);
  return p;
}

// Fills an image with seed + 7·i, cut to a byte. For example, seed 2 gives 02 09 10 17, and seed 1
// at i = 37 gives 260, stored as 04. Different seeds make each image's bytes recognisable wherever
// they end up.
template <std::size_t N>
void Pattern(std::array<std::uint8_t, N>& image, std::uint8_t seed) {
  for (std::size_t i = 0; i < N; ++i) image[i] = static_cast<std::uint8_t>(seed + 7 * i);
}

// Every case reads one register, 1800, with function 3. The type lands in IdentImage low byte
// first: 307 = 0x0133 gives 33 01. Types 306 to 308 are named; 305 and 0 give -100 and "ID = n".
TEST(MeterOperations, IdentifyMeter) {
  struct Case {
    const char* what;
    VirtualMeterProfile profile;
    ResultCode result;
    const char* name;
    const char* ident;  // IdentImage afterwards; it held 55 AA before
  } cases[] = {
      {"307", Profile([](auto& p) { p.type = 307; }), 0, "ВЕЛМО-307", "33 01"},
      {"306", Profile([](auto& p) { p.type = 306; }), 0, "ВЕЛМО-306", "32 01"},
      {"308", Profile([](auto& p) { p.type = 308; }), 0, "ВЕЛМО-308", "34 01"},
      {"305", Profile([](auto& p) { p.type = 305; }), -100, "ID = 305", "31 01"},
      {"0", Profile([](auto& p) { p.type = 0; }), -100, "ID = 0", "00 00"},
      {"no type register", Profile([](auto& p) { p.typeRegister = false; }), 0, "ВЕЛМО-30x", "00 00"},
      {"silent", Profile([](auto& p) { p.silent = true; }), -1, "ВЕЛМО-30x", "55 AA"},
  };
  for (const Case& c : cases) {
    MemoryMeter m(c.profile);
    // A short first-byte wait and a single attempt keep the silent case quick. With one attempt, a
    // failing read also sends exactly one request.
    m.line.waits.firstByteTimeout = 20;
    m.line.waits.attemptCount = 1;
    // Seeding the image shows whether an operation wrote it: only the silent case leaves 55 AA.
    m.images.IdentImage = {0x55, 0xAA};
    // Each case overwrites this name, the silent one included.
    std::string name = "before";
    EXPECT_EQ(m.ops.IdentifyMeter(m.line, name), c.result) << c.what;
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_EQ(ToHex(m.images.IdentImage), c.ident) << c.what;
    ASSERT_EQ(m.meter.Requests().size(), 1u) << c.what;
    EXPECT_EQ(m.meter.Requests()[0].function, 3);
    EXPECT_EQ(m.meter.Requests()[0].reg, 1800);
    EXPECT_EQ(m.meter.Requests()[0].count, 1);
  }
  MemoryMeter m(Profile([](auto& p) { p.type = 308; }));
  std::string name;
  ASSERT_EQ(m.ops.IdentifyMeter(m.line, name), 0);
  // MeterType gives the type read by the last successful identification.
  EXPECT_EQ(m.ops.MeterType(), 308);
}

TEST(MeterOperations, InterfaceVersionAndSerialNumber) {
  // The version image holds the major number, then the minor one.
  MemoryMeter m(Profile([](auto& p) { p.versionMajor = 2, p.versionMinor = 1, p.serial = "12345678"; }));
  EXPECT_EQ(m.ops.ReadInterfaceVersion(m.line), 0);
  EXPECT_EQ(ToHex(m.images.VersionImage), "02 01");
  std::string serial = "x";
  EXPECT_EQ(m.ops.ReadSerialNumber(m.line, serial), 0);
  EXPECT_EQ(serial, "12345678");
  // The serial is asked for as register 257 with a count of 1.
  EXPECT_EQ(m.meter.Requests().back().reg, 257);
  EXPECT_EQ(m.meter.Requests().back().count, 1);

  // Bytes 0x80 to 0xFF are the characters U+0080 to U+00FF; zero bytes count, nothing is trimmed.
  using namespace std::string_literals;
  MemoryMeter high(Profile([](auto& p) {
    // The literal is split so that \xFF does not swallow the A as a further hex digit. The s
    // suffix keeps the embedded zero in the string.
    p.serial =
        "\xC0\xFF"
        "A\0"
        "9"s;
  }));
  EXPECT_EQ(high.ops.ReadSerialNumber(high.line, serial), 0);
  // Five profile bytes come back as eight characters. C0 and FF each become two UTF-8 bytes, and
  // the three positions after 9 are zero.
  EXPECT_EQ(serial,
            "\xC3\x80\xC3\xBF"
            "A\0"
            "9\0\0\0"s);

  MemoryMeter silent(Profile([](auto& p) { p.silent = true; }));
  silent.line.waits.firstByteTimeout = 20;
  silent.line.waits.attemptCount = 1;
  // A silent meter gives -1 and clears a serial that held text before.
  EXPECT_EQ(silent.ops.ReadSerialNumber(silent.line, serial), -1);
  EXPECT_EQ(serial, "");
  EXPECT_EQ(silent.ops.ReadInterfaceVersion(silent.line), -1);
}

// The meter decides how many bytes it sends; the images take what they hold and no more.
TEST(MeterOperations, RepliesShorterOrLongerThanTheImage) {
  ScriptedMeter m;
  std::string name, serial;
  // Only the first two of five bytes reach the two-byte image: 33 01 is 307.
  m.replies[1800] = testing::FromHex("33 01 FF FF EE");
  EXPECT_EQ(m.ops.IdentifyMeter(m.line, name), 0);
  EXPECT_EQ(name, "ВЕЛМО-307");
  // One byte renews only the low half: 0x0132 is 306.
  m.replies[1800] = testing::FromHex("32");
  EXPECT_EQ(m.ops.IdentifyMeter(m.line, name), 0);  // the byte the reply does not reach stays 01
  EXPECT_EQ(name, "ВЕЛМО-306");

  // The version image keeps 03 04 and drops the rest.
  m.replies[1801] = testing::FromHex("03 04 05 06");
  EXPECT_EQ(m.ops.ReadInterfaceVersion(m.line), 0);
  EXPECT_EQ(ToHex(m.images.VersionImage), "03 04");

  // The first reply byte does not reach the serial. Bytes 1 to 8, 0x31 to 0x38, give 12345678.
  std::vector<std::uint8_t> full(255);
  std::iota(full.begin(), full.end(), 0x30);
  m.replies[257] = full;
  EXPECT_EQ(m.ops.ReadSerialNumber(m.line, serial), 0);
  EXPECT_EQ(serial, "12345678");
  // A short reply renews the bytes it reaches and leaves the earlier ones behind it.
  m.replies[257] = testing::FromHex("00 41 42 43");
  EXPECT_EQ(m.ops.ReadSerialNumber(m.line, serial), 0);
  EXPECT_EQ(serial, "ABC45678");
  // An empty reply still succeeds and changes nothing.
  m.replies[257] = {};
  EXPECT_EQ(m.ops.ReadSerialNumber(m.line, serial), 0);
  EXPECT_EQ(serial, "ABC45678");
}

// Each plain write sends its whole image, byte for byte, to its own register.
TEST(MeterOperations, PlainWritesSendTheirImage) {
  // The count is in registers, half the image's bytes: HeatingSeason has 6 registers for 12 bytes,
  // and Titles has 40 registers for the 80-byte image.
  struct Case {
    ResultCode (MeterOperations::*op)(const LinkSettings&);
    std::uint16_t reg, count;
    std::function<Span(const BlockImages&)> image;
  } cases[] = {
      {&MeterOperations::WriteHeatingSeason, 258, 6, [](auto& i) { return Span(i.HeatingSeasonImage); }},
      {&MeterOperations::WriteArchiveObis, 260, 45, [](auto& i) { return Span(i.ObisImage); }},
      {&MeterOperations::WriteArchiveRecord, 262, 28, [](auto& i) { return Span(i.ArchiveRecordImage); }},
      {&MeterOperations::WritePressureUnit, 535, 1, [](auto& i) { return Span(i.PressureUnitImage); }},
      {&MeterOperations::WriteHeatUnit, 536, 1, [](auto& i) { return Span(i.HeatUnitImage); }},
      {&MeterOperations::WriteSubsystemTitles, 1538, 40, [](auto& i) { return Span(i.TitlesImage); }},
      {&MeterOperations::WriteConfigCode, 788, 2, [](auto& i) { return Span(i.ConfigCodeImage); }},
  };
  for (const Case& c : cases) {
    MemoryMeter m;
    // Each image gets its own seed, so the sent data shows which image it came from.
    Pattern(m.images.HeatingSeasonImage, 1);
    Pattern(m.images.ObisImage, 2);
    Pattern(m.images.ArchiveRecordImage, 3);
    Pattern(m.images.PressureUnitImage, 4);
    Pattern(m.images.HeatUnitImage, 5);
    Pattern(m.images.TitlesImage, 6);
    Pattern(m.images.ConfigCodeImage, 7);
    // A byte copy of all images lets the memcmp below prove that a write leaves them unchanged.
    const BlockImages before = m.images;
    EXPECT_EQ((m.ops.*c.op)(m.line), 0) << c.reg;
    ASSERT_EQ(m.meter.Requests().size(), 1u);
    const auto& request = m.meter.Requests()[0];
    // Modbus function 16, write multiple registers.
    EXPECT_EQ(request.function, 16);
    EXPECT_EQ(request.reg, c.reg);
    EXPECT_EQ(request.count, c.count);
    EXPECT_EQ(ToHex(request.data), ToHex(c.image(m.images))) << c.reg;
    EXPECT_EQ(std::memcmp(&before, &m.images, sizeof before), 0)
        << c.reg << ": a plain write changes no image";
  }
}

TEST(MeterOperations, GeneralBlocksOfTheExamples) {
  MemoryMeter m;
  // ResetBlockImages gives the heating-season image its contents. The write then stores that image
  // unchanged at register 258.
  m.ops.ResetBlockImages();
  ASSERT_EQ(m.ops.WriteHeatingSeason(m.line), 0);
  EXPECT_EQ(ToHex(m.meter.Blocks().at(258)), "0F 05 0F 09 00 00 A0 40 00 00 A0 40");

  m.images.MonthStartImage = {25, 0xEE};  // only the day is the meter's; its register's high byte is 0
  ASSERT_EQ(m.ops.WriteMonthStart(m.line), 0);
  EXPECT_EQ(ToHex(m.meter.Blocks().at(259)), "19 00");
  // The day 25, 0x19, goes out as one register, with the ignored 0xEE replaced by 00.
  EXPECT_EQ(m.meter.Requests().back().count, 1);

  m.images.PressureUnitImage = {1, 0};
  ASSERT_EQ(m.ops.WritePressureUnit(m.line), 0);
  EXPECT_EQ(ToHex(m.meter.Blocks().at(535)), "01 00");

  // WriteClock fills ClockImage itself from the time it was given, then sends it as 4 registers, 8
  // bytes.
  ASSERT_EQ(m.ops.WriteClock(m.line), 0);
  EXPECT_EQ(ToHex(m.images.ClockImage), "09 05 0E 02 07 03 E9 07");
  EXPECT_EQ(ToHex(m.meter.Blocks().at(98)), "09 05 0E 02 07 03 E9 07");
  EXPECT_EQ(m.meter.Requests().back().count, 4);

  // WriteConfigDate fills its 4-byte image itself and sends it as 2 registers to 1537.
  ASSERT_EQ(m.ops.WriteConfigDate(m.line), 0);
  EXPECT_EQ(ToHex(m.meter.Blocks().at(1537)), "0E 02 03 E9");
  EXPECT_EQ(m.meter.Requests().back().count, 2);
}

// The images an operation fills itself are filled before its write, whatever the outcome.
TEST(MeterOperations, SelfFilledImagesAreFilledEvenWhenTheWriteFails) {
  // In these cases a refused register yields 30 plus its refusal code: register 98 refused with 4
  // gives 34.
  MemoryMeter m(Profile([](auto& p) { p.refuse = {{98, 4}, {1537, 3}, {1542, 2}}; }));
  // A single C0 at byte 1 makes the subsystem count 1, which is written as 01 00.
  m.images.ArchiveRecordImage[1] = 0xC0;
  EXPECT_EQ(m.ops.WriteClock(m.line), 34);
  EXPECT_EQ(ToHex(m.images.ClockImage), "09 05 0E 02 07 03 E9 07");
  EXPECT_EQ(m.ops.WriteConfigDate(m.line), 33);
  EXPECT_EQ(ToHex(m.images.ConfigDateImage), "0E 02 03 E9");
  EXPECT_EQ(m.ops.WriteSubsystemCount(m.line), 32);
  EXPECT_EQ(ToHex(m.images.SubsystemCountImage), "01 00");
}

TEST(MeterOperations, SubsystemCountIsTheC0BytesBeforeTheFirstFF) {
  struct Case {
    const char* layout;  // ArchiveRecordImage bytes 1 on
    int count;
  } cases[] = {
      {"C0 01 C0 FF C0", 2}, {"FF C0 C0", 0},  {"", 0},
      {"01 02 03", 0},       {"C0 Z53 C0", 2},  // bytes 1 and 55, no FF
  };
  // Only C0 bytes are counted, other bytes are passed over, and the first FF ends the count. So C0
  // 01 C0 FF C0 counts the C0s at bytes 1 and 3 and gives 2.
  for (const Case& c : cases) {
    MemoryMeter m;
    // Setting byte 0 to C0 proves it is never counted, as the cases "FF C0 C0" and "" show with 0.
    m.images.ArchiveRecordImage[0] = 0xC0;  // byte 0 is not part of the layout
    const auto layout = testing::FromHex(c.layout);
    std::copy(layout.begin(), layout.end(), m.images.ArchiveRecordImage.begin() + 1);
    EXPECT_EQ(m.ops.SubsystemCount(), c.count) << c.layout;
    ASSERT_EQ(m.ops.WriteSubsystemCount(m.line), 0);
    EXPECT_EQ(m.meter.Requests().back().reg, 1542);
    // The count goes out as one register: the count byte, then 0.
    EXPECT_EQ(ToHex(m.meter.Blocks().at(1542)),
              ToHex(Span(std::vector<std::uint8_t>{std::uint8_t(c.count), 0})));
  }
  MemoryMeter all;
  all.images.ArchiveRecordImage.fill(0xC0);
  // ArchiveRecordImage is 28 registers, 56 bytes. With byte 0 excluded, bytes 1 to 55 give 55.
  EXPECT_EQ(all.ops.SubsystemCount(), 55);
}

// Registers of one channel group. An inputs value of 0 marks a group without an input block, and
// its inputImage is then null.
struct GroupCase {
  const char* name;
  ResultCode (MeterOperations::*op)(const LinkSettings&);
  std::uint16_t header, firstRecord, recordCount, inputs, inputCount;
  std::function<Span(const ChannelImages&)> headerImage, records, inputImage;
};

std::vector<GroupCase> Groups() {
  return {
      {"volumes", &MeterOperations::WriteVolumeChannels, 512, 513, 18, 785, 123,
       [](auto& c) { return Span(c.VolumeHeader); }, [](auto& c) { return Span(c.VolumeRecords); },
       [](auto& c) { return Span(c.VolumeInputs); }},
      {"temperatures", &MeterOperations::WriteTemperatureChannels, 768, 769, 16, 786, 117,
       [](auto& c) { return Span(c.TemperatureHeader); }, [](auto& c) { return Span(c.TemperatureRecords); },
       [](auto& c) { return Span(c.TemperatureInputs); }},
      {"pressures", &MeterOperations::WritePressureChannels, 1024, 1025, 20, 787, 108,
       [](auto& c) { return Span(c.PressureHeader); }, [](auto& c) { return Span(c.PressureRecords); },
       [](auto& c) { return Span(c.PressureInputs); }},
      {"mass", &MeterOperations::WriteMassChannels, 544, 545, 14, 0, 0,
       [](auto& c) { return Span(c.MassHeader); }, [](auto& c) { return Span(c.MassRecords); }, nullptr},
      {"heats", &MeterOperations::WriteEnergyChannels, 1280, 1281, 9, 0, 0,
       [](auto& c) { return Span(c.EnergyHeader); }, [](auto& c) { return Span(c.EnergyRecords); }, nullptr},
  };
}

void PatternChannels(ChannelImages& c) {
  Pattern(c.VolumeHeader, 1), Pattern(c.VolumeRecords, 2), Pattern(c.VolumeInputs, 3);
  Pattern(c.TemperatureHeader, 4), Pattern(c.TemperatureRecords, 5), Pattern(c.TemperatureInputs, 6);
  Pattern(c.PressureHeader, 7), Pattern(c.PressureRecords, 8), Pattern(c.PressureInputs, 9);
  Pattern(c.MassHeader, 10), Pattern(c.MassRecords, 11);
  Pattern(c.EnergyHeader, 12), Pattern(c.EnergyRecords, 13);
}

// Header, the 16 records at first record + slot, then the input block: 18 requests, or 17 for
// the groups without inputs; and what the meter keeps is our images.
TEST(MeterOperations, GroupWritesSendEveryBlockInOrder) {
  for (const GroupCase& g : Groups()) {
    MemoryMeter m;
    PatternChannels(m.images.Channels);
    ASSERT_EQ((m.ops.*g.op)(m.line), 0) << g.name;
    const auto& requests = m.meter.Requests();
    ASSERT_EQ(requests.size(), g.inputs ? 18u : 17u) << g.name;
    EXPECT_EQ(requests[0].reg, g.header);
    EXPECT_EQ(requests[0].count, 2);
    EXPECT_EQ(ToHex(m.meter.Blocks().at(g.header)), ToHex(g.headerImage(m.images.Channels)));
    // The record count is in registers. Temperatures have 16 registers, so each record is 32 bytes
    // and slot 5 is bytes 160 to 191.
    const std::size_t recordSize = 2u * g.recordCount;
    for (std::uint16_t slot = 0; slot < 16; ++slot) {
      EXPECT_EQ(requests[1 + slot].function, 16);
      EXPECT_EQ(requests[1 + slot].reg, g.firstRecord + slot) << g.name;
      EXPECT_EQ(requests[1 + slot].count, g.recordCount) << g.name;
      EXPECT_EQ(ToHex(m.meter.Blocks().at(g.firstRecord + slot)),
                ToHex(g.records(m.images.Channels).subspan(slot * recordSize, recordSize)))
          << g.name << " slot " << slot;
    }
    if (g.inputs) {
      EXPECT_EQ(requests[17].reg, g.inputs);
      EXPECT_EQ(requests[17].count, g.inputCount);
      EXPECT_EQ(ToHex(m.meter.Blocks().at(g.inputs)), ToHex(g.inputImage(m.images.Channels)));
    }
    // As many stored blocks as requests means no register was written twice and none outside the
    // group.
    EXPECT_EQ(m.meter.Blocks().size(), requests.size()) << g.name << ": nothing else was written";
  }
}

TEST(MeterOperations, FirstRefusedWriteEndsTheGroup) {
  struct Case {
    std::size_t group;
    std::uint16_t refused;
    std::size_t sent;  // requests, the refused one included
  } cases[] = {
      {2, 1030, 7},  // pressure record 5: the header and records 0 to 4 before it
      {0, 512, 1},   // the header
      {1, 786, 18},  // the temperature input block, last of all
      {3, 560, 17},  // the last mass record
  };
  // Each case refuses with code 4, so the group result is 34.
  const auto groups = Groups();
  for (const Case& c : cases) {
    // Pressure records start at 1025, so 1030 is record 5: the header plus records 0 to 4 plus the
    // refused one make 7 requests. Mass records run from 545 to 560, so 560 is the last of 16,
    // reached after 17 requests.
    MemoryMeter m(Profile([&](auto& p) { p.refuse = {{c.refused, 4}}; }));
    EXPECT_EQ((m.ops.*groups[c.group].op)(m.line), 34) << c.refused;
    ASSERT_EQ(m.meter.Requests().size(), c.sent) << c.refused;
    EXPECT_EQ(m.meter.Requests().back().reg, c.refused);
  }
}

TEST(MeterOperations, ResetBlockImagesResetsTheRunsImagesAndKeepsTheRest) {
  MemoryMeter m;
  // Filling every byte with 0x5A shows which images the reset rewrites and which it leaves alone.
  std::memset(static_cast<void*>(&m.images), 0x5A, sizeof m.images);
  m.ops.ResetBlockImages();
  EXPECT_EQ(ToHex(m.images.HeatingSeasonImage), "0F 05 0F 09 00 00 A0 40 00 00 A0 40");
  EXPECT_EQ(ToHex(m.images.TitlesImage), ToHex(std::vector<std::uint8_t>(80)));
  const ChannelImages zero{};
  EXPECT_EQ(std::memcmp(&m.images.Channels, &zero, sizeof zero), 0);
  for (Span kept :
       {Span(m.images.IdentImage), Span(m.images.VersionImage), Span(m.images.SerialImage),
        Span(m.images.MonthStartImage), Span(m.images.ObisImage), Span(m.images.ArchiveRecordImage),
        Span(m.images.ConfigDateImage), Span(m.images.ClockImage), Span(m.images.PressureUnitImage),
        Span(m.images.HeatUnitImage), Span(m.images.SubsystemCountImage), Span(m.images.ConfigCodeImage)})
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](std::uint8_t b) { return b == 0x5A; }));
  // The reset works only on the images and sends nothing to the meter.
  EXPECT_TRUE(m.meter.Requests().empty());
}

TEST(MeterOperations, SystemLocalTimeCountsMondayAsOne) {
  const LocalDateTime t = SystemLocalTime();
  using namespace std::chrono;
  const year_month_day date{year{t.year}, month{static_cast<unsigned>(t.month)},
                            day{static_cast<unsigned>(t.day)}};
  // The date is checked first, because converting an invalid date to sys_days would give no usable
  // weekday.
  ASSERT_TRUE(date.ok());
  // ISO encoding counts Monday as 1 through Sunday as 7.
  EXPECT_EQ(static_cast<unsigned>(t.weekday), weekday{sys_days{date}}.iso_encoding());
}

}  // namespace
}  // namespace velmo
