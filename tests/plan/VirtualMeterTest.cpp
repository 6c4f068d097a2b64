// The virtual meter in memory and its serial port: frames in, frames out, checked as hex.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "plan/VirtualMeter.h"
#include "tests/support/Frames.h"
#include "tests/support/Hex.h"

namespace velmo {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::ReadRequest;
using testing::ToHex;
using testing::WithCrc;
using testing::WriteRequest;

// Builds the meter's refusal: address 1, the function with its top bit set, the exception code,
// then the CRC. Exception(3, 2) gives 01 83 02 C0 F1, as in the no-type-register case.
Bytes Exception(std::uint8_t function, std::uint8_t code) {
  return WithCrc({1, static_cast<std::uint8_t>(function | 0x80), code});
}

// Values go out low byte first inside the data: type 307 (0x0133) answers 33 01, type 305 answers
// 31 01, and version 3.14 answers 03 0E, major then minor.
TEST(VirtualMeter, AnswersTheIdentityReadsByteForByte) {
  struct Case {
    const char* name;
    VirtualMeterProfile profile;
    std::string request;
    std::string reply;
  };
  VirtualMeterProfile noType;
  noType.typeRegister = false;
  VirtualMeterProfile other;
  other.type = 305;
  other.versionMajor = 3;
  other.versionMinor = 14;
  other.serial = "A1\xC0";
  // With address 7, the requests below go to 7 and every reply starts with 07.
  other.address = 7;
  // The serial block answers a one-register read with a byte count of 9: a zero byte, then eight
  // serial characters. Its length does not follow twice the count.
  const Case cases[] = {
      {"type 307", {}, "01 03 07 08 00 01 04 BC", "01 03 02 33 01 6D 74"},
      {"version 2.1", {}, ToHex(ReadRequest(1, 1801, 1)), ToHex(WithCrc(FromHex("01 03 02 02 01")))},
      {"serial block",
       {},
       ToHex(ReadRequest(1, 257, 1)),
       ToHex(WithCrc(FromHex("01 03 09 00 31 32 33 34 35 36 37 38")))},
      {"no type register", noType, "01 03 07 08 00 01 04 BC", "01 83 02 C0 F1"},
      {"other type", other, ToHex(ReadRequest(7, 1800, 1)), ToHex(WithCrc(FromHex("07 03 02 31 01")))},
      {"other version", other, ToHex(ReadRequest(7, 1801, 1)), ToHex(WithCrc(FromHex("07 03 02 03 0E")))},
      // A short serial text is padded with zero bytes: the block always has eight characters.
      {"short serial", other, ToHex(ReadRequest(7, 257, 1)),
       ToHex(WithCrc(FromHex("07 03 09 00 41 31 C0 00 00 00 00 00")))},
  };
  for (const Case& c : cases) {
    VirtualMeter meter(c.profile);
    EXPECT_EQ(ToHex(meter.Handle(FromHex(c.request))), c.reply) << c.name;
  }
}

TEST(VirtualMeter, RefusesWhatTheMeterDoesNotHave) {
  struct Case {
    const char* name;
    Bytes request;
    Bytes reply;
  };
  // Code 2 is for an address the map lacks, one that does not start a block, or one that cannot be
  // written, such as 1800. Code 3 is for a count unequal to the block's size: block 258 takes 6
  // registers, so 5 is refused. The unknown function 4 gets code 1 under 84.
  const Case cases[] = {
      {"read of a block that is only written", ReadRequest(1, 258, 6), Exception(3, 2)},
      {"read of an unknown register", ReadRequest(1, 1802, 1), Exception(3, 2)},
      {"read of two registers at 1800", ReadRequest(1, 1800, 2), Exception(3, 3)},
      {"write to a register outside the map", WriteRequest(1, 261, 1, {0, 0}), Exception(16, 2)},
      {"write into the middle of a block", WriteRequest(1, 264, 1, {0, 0}), Exception(16, 2)},
      {"write of 1800", WriteRequest(1, 1800, 1, {0x33, 0x01}), Exception(16, 2)},
      {"write with a short count", WriteRequest(1, 258, 5, Bytes(10)), Exception(16, 3)},
      {"write with a long count", WriteRequest(1, 259, 2, Bytes(4)), Exception(16, 3)},
      {"byte count that disagrees with the count", WriteRequest(1, 259, 1, Bytes(4)), Exception(16, 3)},
      {"unknown function", WithCrc({1, 4, 0x07, 0x08, 0, 1}), Exception(4, 1)},
  };
  for (const Case& c : cases) {
    VirtualMeter meter;
    EXPECT_EQ(ToHex(meter.Handle(c.request)), ToHex(c.reply)) << c.name;
    EXPECT_TRUE(meter.Blocks().empty()) << c.name;
  }
}

TEST(VirtualMeter, KeepsTheLastWriteOfEveryBlockOfTheMap) {
  VirtualMeter meter;
  for (const MeterBlock& block : WritableBlocks()) {
    // Every byte is the low byte of the block's register, so the stored blocks can be told apart;
    // block 258 is filled with 02.
    Bytes data(2 * block.count, static_cast<std::uint8_t>(block.reg));
    const Bytes request = WriteRequest(1, block.reg, block.count, data);
    // The reply to a write repeats the request's first six bytes.
    EXPECT_EQ(ToHex(meter.Handle(request)), ToHex(WithCrc(Bytes(request.begin(), request.begin() + 6))))
        << block.reg;
  }
  ASSERT_EQ(meter.Blocks().size(), WritableBlocks().size());
  EXPECT_EQ(WritableBlocks().size(), 10u + 3 * 18 + 2 * 17 + 1);

  const Bytes season = FromHex("0F 05 0F 09 00 00 A0 40 00 00 A0 40");
  // Writing block 258 a second time replaces what the loop stored. Blocks() keeps only the latest
  // data for each start register.
  meter.Handle(WriteRequest(1, 258, 6, season));
  EXPECT_EQ(ToHex(meter.Blocks().at(258)), ToHex(season));
  // Record registers follow one apart whatever the record's size; the input blocks are whole.
  EXPECT_EQ(meter.Blocks().at(1296).size(), 18u);
  EXPECT_EQ(meter.Blocks().at(785).size(), 246u);
  EXPECT_EQ(meter.Blocks().at(786).size(), 234u);
  EXPECT_EQ(meter.Blocks().at(787).size(), 216u);

  // Requests() logs each handled frame in order, so the last entry is the season write just sent.
  const VirtualMeter::Request& last = meter.Requests().back();
  EXPECT_EQ(last.function, 16);
  EXPECT_EQ(last.reg, 258);
  EXPECT_EQ(last.count, 6);
  EXPECT_EQ(ToHex(last.data), ToHex(season));
}

TEST(VirtualMeter, IgnoresFramesThatAreNotForIt) {
  VirtualMeter meter;
  Bytes badCrc = ReadRequest(1, 1800, 1);
  badCrc.back() ^= 1;
  Bytes badWrite = WriteRequest(1, 259, 1, {25, 0});
  // Byte 7 is the first data byte of the write. Changing it after the CRC was computed leaves the
  // CRC wrong.
  badWrite[7] = 26;
  const Bytes frames[] = {
      badCrc, badWrite, ReadRequest(2, 1800, 1), WriteRequest(0, 259, 1, {25, 0}), FromHex("01 03"), {}};
  for (const Bytes& frame : frames) EXPECT_TRUE(meter.Handle(frame).empty()) << ToHex(frame);
  EXPECT_TRUE(meter.Blocks().empty());
  // RequestCount() counts only requests for this meter, here none. Requests() still records all
  // six frames, with their address and CRC result.
  EXPECT_EQ(meter.RequestCount(), 0u);
  // They are still on record, with what could be read of them.
  ASSERT_EQ(meter.Requests().size(), 6u);
  EXPECT_FALSE(meter.Requests()[0].crcOk);
  EXPECT_EQ(meter.Requests()[2].address, 2);
  EXPECT_TRUE(meter.Requests()[2].crcOk);
}

TEST(VirtualMeter, RefusesChosenWritesWithTheirCode) {
  VirtualMeterProfile profile;
  profile.refuse = {{258, 4}, {1030, 6}};
  VirtualMeter meter(profile);
  // A refusal is chosen by start register and answered with the chosen code under function 0x90.
  EXPECT_EQ(ToHex(meter.Handle(WriteRequest(1, 258, 6, Bytes(12)))), ToHex(Exception(16, 4)));
  EXPECT_EQ(ToHex(meter.Handle(WriteRequest(1, 1030, 20, Bytes(40)))), ToHex(Exception(16, 6)));
  // A write at 1029 of 20 registers covers 1030 yet is accepted, because only the start register
  // is matched against the refusals.
  EXPECT_EQ(ToHex(meter.Handle(WriteRequest(1, 1029, 20, Bytes(40)))),
            ToHex(WithCrc(FromHex("01 10 04 05 00 14"))));
  // A refused write is not kept; reads are not affected.
  EXPECT_EQ(meter.Blocks().count(258), 0u);
  EXPECT_EQ(meter.Blocks().count(1029), 1u);
  EXPECT_EQ(ToHex(meter.Handle(ReadRequest(1, 1800, 1))), "01 03 02 33 01 6D 74");
}

TEST(VirtualMeter, WireFaultsCountRequestsForThisMeter) {
  const Bytes read = ReadRequest(1, 1800, 1);
  const std::string good = "01 03 02 33 01 6D 74";
  const std::string corrupted = "01 03 02 33 01 6D 8B";

  VirtualMeterProfile profile;
  // The first two requests for this meter go unanswered and the next reply carries a corrupted
  // CRC. The address-2 request before them counts toward neither.
  profile.silentFirst = 2;
  profile.badCrc = 1;
  VirtualMeter meter(profile);
  meter.Handle(ReadRequest(2, 1800, 1));  // another meter's request does not count
  EXPECT_TRUE(meter.Handle(read).empty());
  EXPECT_TRUE(meter.Handle(read).empty());
  EXPECT_EQ(ToHex(meter.Handle(read)), corrupted);  // the first reply sent is the corrupted one
  EXPECT_EQ(ToHex(meter.Handle(read)), good);
  EXPECT_EQ(meter.RequestCount(), 4u);

  // With defaults restored, only the preamble applies: three FF bytes lead the reply, and the
  // recorded reply includes them.
  profile = {};
  profile.ffPreamble = 3;
  VirtualMeter preamble(profile);
  EXPECT_EQ(ToHex(preamble.Handle(read)), "FF FF FF " + good);
  EXPECT_EQ(ToHex(preamble.Requests().back().reply), "FF FF FF " + good);

  profile = {};
  profile.silent = true;
  VirtualMeter silent(profile);
  EXPECT_TRUE(silent.Handle(read).empty());
  // A silent meter still takes in what it is sent.
  silent.Handle(WriteRequest(1, 259, 1, {25, 0}));
  // 19 00 is the {25, 0} just written, so a silent meter holds back its replies but still stores
  // writes.
  EXPECT_EQ(ToHex(silent.Blocks().at(259)), "19 00");
}

TEST(InMemorySerialPort, DeliversTheReplyAfterWhatWasLeftUnread) {
  VirtualMeter meter;
  InMemorySerialPort port(meter);
  std::uint8_t byte = 0;
  const Bytes read = ReadRequest(1, 1800, 1);
  // Before Open, Write fails with EBADF as its recorded failure, and ReadByte reports Failed.
  EXPECT_FALSE(port.Write(read.data(), read.size()));  // not open yet
  EXPECT_EQ(port.LastFailure().systemError, EBADF);
  EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadOutcome::Failed);

  ASSERT_EQ(port.Open({"any name"}), SerialPort::OpenOutcome::Ok);
  EXPECT_EQ(port.OpenCount(), 1);
  EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadOutcome::Nothing);
  ASSERT_TRUE(port.Write(read.data(), read.size()));
  // Two requests are sent before any read, so both replies queue one behind the other, fourteen
  // bytes in all.
  ASSERT_TRUE(port.Write(read.data(), read.size()));
  Bytes received;
  while (port.ReadByte(byte) == SerialPort::ReadOutcome::Byte) received.push_back(byte);
  EXPECT_EQ(ToHex(received), "01 03 02 33 01 6D 74 01 03 02 33 01 6D 74");

  // Nothing will come: the wait costs its time-out, as a silent line does.
  const auto start = std::chrono::steady_clock::now();
  // With nothing pending, WaitReadable returns no earlier than its deadline.
  port.WaitReadable(start + std::chrono::milliseconds(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace velmo
