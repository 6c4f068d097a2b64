// The reply read from what one attempt brought, on a line that may echo the request: the echo
// dropped whole or cut short, the reply after it, and a genuine reply that starts like the
// request taken as it is. Bytes only, no port and no clock; over pseudo-terminals in
// ModbusLinkTest.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "modbus/Crc16.h"
#include "modbus/ReplyReader.h"
#include "tests/support/Hex.h"

namespace velmo {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::ToHex;
using testing::WithCrc;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Head(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); }

// A write of one register whose third and fourth bytes after the header happen to be the CRC of
// the header: its reply is the request's first eight bytes.
Bytes WriteLikeItsReply() {
  for (unsigned reg = 0; reg <= 0xFFFF; ++reg) {
    const Bytes header = {1, 16, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg), 0, 1};
    const std::uint16_t crc = Crc16Modbus(header.data(), header.size());
    if ((crc & 0xFF) != 2) continue;
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(crc >> 8), 0x55};
    return rtu::WriteRequest(1, static_cast<std::uint16_t>(reg), 1, data);
  }
  return {};
}

struct EchoRow {
  const char* name;
  Bytes request;
  Bytes line;         // what the attempt brings; the line falls silent after it
  Bytes reply;        // what is read as the reply
  std::size_t echo;   // bytes dropped as the echo
  std::size_t taken;  // bytes taken before the reply was complete; 0: it ended at the silence
};

TEST(ReplyReader, EchoesAndReplies) {
  const Bytes read = rtu::ReadRequest(1, 1800, 1);  // 01 03 07 08 00 01 04 BC
  const Bytes good = FromHex("01 03 02 33 01 6D 74");
  const Bytes badCrc = FromHex("01 03 02 33 01 6D 75");
  const Bytes refused = FromHex("01 83 02 C0 F1");
  const Bytes writeData = FromHex("33 01");
  const Bytes write = rtu::WriteRequest(1, 1800, 1, writeData.data());
  const Bytes written = WithCrc(FromHex("01 10 07 08 00 01"));
  const Bytes alike = WriteLikeItsReply();
  ASSERT_FALSE(alike.empty());
  const Bytes alikeReply = Head(alike, 8);
  ASSERT_EQ(alikeReply, WithCrc(Head(alike, 6)));
  Bytes garbled = read;
  garbled[3] ^= 0x01;

  const EchoRow rows[] = {
      {"NoEcho", read, good, good, 0, 7},
      {"WholeEcho", read, Join({read, good}), good, 8, 15},
      {"WholeEchoThenPreamble", read, Join({read, FromHex("FF FF"), good}), good, 8, 17},
      {"PreambleThenWholeEcho", read, Join({FromHex("FF"), read, good}), good, 8, 16},
      {"WholeEchoThenRefusal", read, Join({read, refused}), refused, 8, 13},
      {"WholeEchoThenBadCrc", read, Join({read, badCrc}), badCrc, 8, 15},
      {"WholeEchoThenSilence", read, read, {}, 8, 0},
      {"WholeEchoThenTrailing", read, Join({read, good, FromHex("00")}), good, 8, 15},
      // Cut short: only the request's first bytes came back. Where the frame read from the first
      // byte has not ended yet, the reply is known when the line falls silent.
      {"CutEchoOfOne", read, Join({Head(read, 1), good}), good, 1, 0},
      {"CutEchoOfFour", read, Join({Head(read, 4), good}), good, 4, 0},
      {"CutEchoOfSeven", read, Join({Head(read, 7), good}), good, 7, 14},
      {"CutEchoThenSilence", read, Head(read, 5), Head(read, 5), 0, 0},
      {"GarbledEchoIsNoReply", read, Join({garbled, good}), Head(Join({garbled, good}), 12), 0, 12},
      {"WriteNoEcho", write, written, written, 0, 8},
      {"WriteWholeEcho", write, Join({write, written}), written, 11, 19},
      {"WriteCutEchoOfSix", write, Join({Head(write, 6), written}), written, 6, 14},
      {"WriteCutEchoOfTen", write, Join({Head(write, 10), written}), written, 10, 18},
      // A genuine reply that is the request's start, CRC and all: held until the line says which.
      {"WriteReplyLikeTheEchosStart", alike, alikeReply, alikeReply, 0, 0},
      {"WriteReplyLikeTheEchosStartThenOtherBytes", alike, Join({alikeReply, FromHex("00")}), alikeReply, 0,
       9},
      {"WriteLikeItsReplyEchoed", alike, Join({alike, alikeReply}), alikeReply, alike.size(),
       alike.size() + 8},
  };
  for (const EchoRow& row : rows) {
    SCOPED_TRACE(row.name);
    rtu::ReplyReader reader;
    reader.Start(row.request);
    std::size_t taken = 0;
    bool complete = false;
    for (std::uint8_t byte : row.line) {
      ++taken;
      const auto state = reader.Push(byte);
      ASSERT_NE(state, rtu::ReplyReader::State::Overflow);
      if (state == rtu::ReplyReader::State::Complete) {
        complete = true;
        break;
      }
    }
    if (!complete) reader.EndAtSilence();
    EXPECT_EQ(complete ? taken : 0, row.taken);
    EXPECT_EQ(ToHex(Bytes(reader.Reply().begin(), reader.Reply().end())), ToHex(row.reply));
    EXPECT_EQ(reader.EchoLength(), row.echo);
  }
}

TEST(ReplyReader, TellsWhenTheWholeEchoIsDropped) {
  const Bytes read = rtu::ReadRequest(1, 1800, 1);
  rtu::ReplyReader reader;
  reader.Start(read);
  for (std::size_t i = 0; i + 1 < read.size(); ++i)
    EXPECT_EQ(reader.Push(read[i]), rtu::ReplyReader::State::NeedMore);
  EXPECT_EQ(reader.Push(read.back()), rtu::ReplyReader::State::EchoDropped);
  EXPECT_TRUE(reader.Reply().empty());
  // A new attempt starts clean.
  reader.Start(read);
  for (std::uint8_t byte : FromHex("01 03 02 33 01 6D"))
    EXPECT_EQ(reader.Push(byte), rtu::ReplyReader::State::NeedMore);
  EXPECT_EQ(reader.Push(0x74), rtu::ReplyReader::State::Complete);
  EXPECT_EQ(reader.EchoLength(), 0u);
}

}  // namespace
}  // namespace velmo
