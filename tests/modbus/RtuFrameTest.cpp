// Frames as values: the requests byte for byte, and every reply the link can meet that does not
// depend on time, checked without a port or a clock. What depends on time (gaps, time-outs, the
// line time of a request) is tested over pseudo-terminals in ModbusLinkTest.
#include <gtest/gtest.h>

#include <string>

#include "modbus/ReplyReader.h"
#include "modbus/RtuFrame.h"
#include "tests/support/Hex.h"

namespace velmo {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::ToHex;
using testing::WithCrc;

TEST(RtuFrame, Requests) {
  EXPECT_EQ(ToHex(rtu::ReadRequest(1, 1800, 1)), "01 03 07 08 00 01 04 BC");
  // Only the low byte of the count is sent.
  EXPECT_EQ(rtu::ReadRequest(1, 1800, 0x0105), WithCrc(FromHex("01 03 07 08 00 05")));
  const Bytes image = FromHex("E8 03 00 00 CD CC 8C 3F");
  EXPECT_EQ(rtu::WriteRequest(1, 0x1234, 4, image.data()),
            WithCrc(FromHex("01 10 12 34 00 04 08 E8 03 00 00 CD CC 8C 3F")));
  const Bytes largest(2 * rtu::MaxWriteCount, 0x5A);
  const rtu::Frame frame = rtu::WriteRequest(1, 0, rtu::MaxWriteCount, largest.data());
  EXPECT_EQ(frame.size(), 9u + 254u);
  EXPECT_EQ(frame[6], 254);
}

TEST(RtuFrame, RequestLengthFromTheFirstBytes) {
  const std::pair<const char*, std::size_t> rows[] = {
      {"", 0},         {"01", 0}, {"01 03", 8}, {"01 10 00 00 00 02", 0}, {"01 10 00 00 00 02 04", 13},
      {"01 05 00", 0},
  };
  for (const auto& [hex, length] : rows) EXPECT_EQ(rtu::RequestLength(FromHex(hex)), length) << hex;
}

// The one length rule of replies: the assembler, the echo reader and the virtual meter's replies
// all stand on it.
TEST(RtuFrame, ReplyLengthFromTheFirstThreeBytes) {
  const std::pair<const char*, std::size_t> rows[] = {
      {"01 03", 0},    {"01 03 02", 7}, {"01 04 FE", 259}, {"01 10 07", 8}, {"01 05 07", 0},
      {"01 82 02", 0}, {"01 83 02", 5}, {"01 90 03", 5},   {"01 91 01", 0},
  };
  for (const auto& [hex, length] : rows) EXPECT_EQ(rtu::ReplyLength(FromHex(hex)), length) << hex;
}

TEST(RtuFrame, AWholeFrameIsFiveBytesOrMoreClosingOnTheirCrc) {
  EXPECT_TRUE(rtu::IsWholeFrame(FromHex("01 03 02 33 01 6D 74")));
  EXPECT_FALSE(rtu::IsWholeFrame(FromHex("01 03 02 33 01 6D 75")));
  EXPECT_TRUE(rtu::CrcHolds(WithCrc(FromHex("01 03"))));
  EXPECT_FALSE(rtu::IsWholeFrame(WithCrc(FromHex("01 03"))));
  EXPECT_FALSE(rtu::CrcHolds(FromHex("FF")));
  rtu::Frame frame = FromHex("01 83 02");
  rtu::AppendCrc(frame);
  EXPECT_EQ(frame, WithCrc(FromHex("01 83 02")));
}

// A reply fed byte by byte as it comes off the line; the line falls silent after the last byte.
struct ReplyRow {
  const char* name;
  Bytes bytes;
  ResultCode expected;
  bool write = false;     // the reply to WriteRequest(1, 1800, 1, "33 01") instead of a read of 1800
  const char* data = "";  // the data bytes of a good read
  std::size_t consumed =
      0;  // bytes taken before the assembler said Complete; 0: all (it ended at the silence)
};

TEST(RtuFrame, RepliesAndWhatTheySay) {
  const Bytes good = FromHex("01 03 02 33 01 6D 74");
  Bytes longest = FromHex("01 03 FE");
  for (int i = 0; i < 254; ++i) longest.push_back(static_cast<std::uint8_t>(i));
  longest = WithCrc(longest);
  Bytes withPreamble = FromHex("FF FF FF");
  withPreamble.insert(withPreamble.end(), good.begin(), good.end());
  Bytes trailing = good;
  trailing.push_back(0x00);

  const ReplyRow rows[] = {
      {"Good", good, 0, false, "33 01", 7},
      {"BadCrc", FromHex("01 03 02 33 01 6D 75"), -2, false, "", 7},
      {"SingleStrayByte", FromHex("01"), -1},
      {"FourBytes", FromHex("01 03 02 33"), -1},
      {"Exception0", WithCrc(FromHex("01 83 00")), 30, false, "", 5},
      {"Exception1", WithCrc(FromHex("01 83 01")), 31, false, "", 5},
      {"Exception4", WithCrc(FromHex("01 83 04")), 34, false, "", 5},
      {"Exception33", WithCrc(FromHex("01 83 21")), 63, false, "", 5},
      {"WriteException", WithCrc(FromHex("01 90 03")), 33, true, "", 5},
      {"WrongAddress", WithCrc(FromHex("02 03 02 33 01")), -3, false, "", 7},
      {"WrongFunction", WithCrc(FromHex("01 04 02 33 01")), -3, false, "", 7},
      // No length rule for function 5: the reply ends at the silence, and it answers nothing we asked.
      {"UnknownFunctionEndsAtTheSilence", WithCrc(FromHex("01 05 07 08 FF 00")), -3},
      // Closes on a good CRC after 5 bytes but announces 4 data bytes it does not carry.
      {"AnnouncesMoreThanItCarries", WithCrc(FromHex("01 03 04")), -3},
      {"WriteEchoGood", WithCrc(FromHex("01 10 07 08 00 01")), 0, true, "", 8},
      {"WriteEchoOfAnotherRegister", WithCrc(FromHex("01 10 07 09 00 01")), -3, true, "", 8},
      {"WriteEchoOfAnotherCount", WithCrc(FromHex("01 10 07 08 00 02")), -3, true, "", 8},
      {"WriteAnsweredWithARead", good, -3, true, "", 7},
      {"LeadingFFIsDropped", withPreamble, 0, false, "33 01", 10},
      {"FFInsideTheReplyIsData", WithCrc(FromHex("01 03 02 FF FF")), 0, false, "FF FF", 7},
      {"BytesAfterTheEndAreNotTaken", trailing, 0, false, "33 01", 7},
      {"LongestRead", longest, 0, false, nullptr, 259},
  };
  const Bytes writeData = FromHex("33 01");
  const rtu::Frame writeRequest = rtu::WriteRequest(1, 1800, 1, writeData.data());
  for (const ReplyRow& row : rows) {
    SCOPED_TRACE(row.name);
    rtu::ReplyAssembler assembler;
    std::size_t consumed = 0;
    for (std::uint8_t byte : row.bytes) {
      ++consumed;
      const auto state = assembler.Push(byte);
      ASSERT_NE(state, rtu::ReplyAssembler::State::Overflow);
      if (state == rtu::ReplyAssembler::State::Complete) break;
    }
    EXPECT_EQ(consumed, row.consumed != 0 ? row.consumed : row.bytes.size());
    // The link reads through the echo-aware reader: on a line without echo it takes the same
    // bytes, ending at the same byte.
    rtu::ReplyReader reader;
    reader.Start(row.write ? writeRequest : rtu::ReadRequest(1, 1800, 1));
    std::size_t read = 0;
    bool complete = false;
    for (std::uint8_t byte : row.bytes) {
      ++read;
      if (reader.Push(byte) == rtu::ReplyReader::State::Complete) {
        complete = true;
        break;
      }
    }
    if (!complete) reader.EndAtSilence();
    EXPECT_EQ(read, consumed);
    EXPECT_EQ(Bytes(reader.Reply().begin(), reader.Reply().end()),
              Bytes(assembler.Bytes().begin(), assembler.Bytes().end()));
    EXPECT_EQ(reader.EchoLength(), 0u);
    ResultCode result = rtu::CheckReply(assembler.Bytes());
    std::span<const std::uint8_t> data;
    if (!result)
      result = row.write ? rtu::CheckWriteReply(assembler.Bytes(), writeRequest)
                         : rtu::CheckReadReply(assembler.Bytes(), 1, data);
    EXPECT_EQ(result, row.expected);
    if (!result && !row.write) {
      if (row.data != nullptr)
        EXPECT_EQ(ToHex(Bytes(data.begin(), data.end())), row.data);
      else
        EXPECT_EQ(data.size(), 254u);
    }
  }
}

TEST(RtuFrame, AReplyWithoutALengthRuleIsTakenWholeAfter1000Bytes) {
  rtu::ReplyAssembler assembler;
  assembler.Push(0x01);
  assembler.Push(0x05);
  for (int i = 2; i < 999; ++i) ASSERT_EQ(assembler.Push(0x00), rtu::ReplyAssembler::State::NeedMore) << i;
  EXPECT_EQ(assembler.Push(0x00), rtu::ReplyAssembler::State::Complete);
  EXPECT_EQ(assembler.Bytes().size(), 1000u);
  assembler.Clear();
  EXPECT_EQ(assembler.Push(0xFF), rtu::ReplyAssembler::State::NeedMore);
  EXPECT_EQ(assembler.Bytes().size(), 0u);
}

}  // namespace
}  // namespace velmo
