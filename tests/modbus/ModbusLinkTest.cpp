// ReadRegs and WriteRegs over a real pseudo-terminal against a scripted peer: the frames, every
// way a reply can fail or come late and the result each gives, the attempts, the timing rules of
// the receiver and the re-entrancy guard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/OperationLog.h"
#include "modbus/Crc16.h"
#include "modbus/ModbusLink.h"
#include "tests/support/LogMessages.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TempDir.h"

namespace velmo {
namespace {

using testing::Always;
using testing::Bytes;
using testing::FromHex;
using testing::PeerReply;
using testing::PeerStep;
using testing::WithCrc;

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log.SetLogFolder(dir.Path() / "Protocols");
    line.line.portName = peer.SlavePath();
    line.line.baudRate = 19200;
    line.address = 1;
  }

  // No pauses and a shorter first-byte time-out, for the cases whose outcome does not depend
  // on them. The peer answers at once, so even a slow machine stays far inside the time-out.
  void Quick(int attempts = 7) {
    line.waits.firstByteTimeout = 1000;
    line.waits.interByteTimeout = 150;
    line.waits.linkPauses = 0;
    line.waits.attemptCount = attempts;
  }

  testing::TempDir dir;
  OperationLog log;
  testing::PtyPeer peer;
  ModbusLink link{log};
  LinkSettings line;
};

TEST_F(LinkTest, ExampleExchangesAtTheRealDefaults) {
  // Reading 1800 gives the device type; register 1801 is refused with exception 2.
  peer.Start([](const Bytes& request, int) -> PeerReply {
    if (request == FromHex("01 03 07 08 00 01 04 BC")) return {{0, FromHex("01 03 02 33 01 6D 74")}};
    return {{0, FromHex("01 83 02 C0 F1")}};
  });
  std::uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  std::uint16_t count = 1;
  const auto start = Clock::now();
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
  EXPECT_GE(MsSince(start), 100 + 50);  // the pause before sending and the one after success
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Bytes(buffer, buffer + 4), FromHex("33 01 AA AA"));

  count = 1;
  EXPECT_EQ(link.ReadRegs(line, 1801, count, buffer, sizeof buffer), 32);
  EXPECT_EQ(count, 1);  // untouched on failure
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);  // the exception reply is not retried
  EXPECT_EQ(requests[0], FromHex("01 03 07 08 00 01 04 BC"));
  EXPECT_EQ(requests[1], WithCrc(FromHex("01 03 07 09 00 01")));
}

TEST_F(LinkTest, WriteSendsTheImageByteForByteAndChecksTheEcho) {
  Quick();
  peer.Start([](const Bytes& request, int) -> PeerReply {
    return {{0, WithCrc(Bytes(request.begin(), request.begin() + 6))}};
  });
  const Bytes image = FromHex("E8 03 00 00 CD CC 8C 3F");  // u16 1000, padding, f32 1.1, little-endian
  EXPECT_EQ(link.WriteRegs(line, 0x1234, 4, image.data()), 0);
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], WithCrc(FromHex("01 10 12 34 00 04 08 E8 03 00 00 CD CC 8C 3F")));
}

// What the link itself decides about a failed reply: how many attempts each kind gets, and where
// the receiver's time-outs end a reply. What the bytes of a reply say (the result of every kind
// of frame) is the frame table's, in RtuFrameTest. The peer answers every attempt the same way.
struct FailureRow {
  const char* name;
  PeerReply reply;
  ResultCode expected;
  std::size_t attempts;
  bool write = false;  // WriteRegs of one register at 1800 instead of ReadRegs
  int attemptCount = 7;
};

void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

class FailureTable : public LinkTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailureTable, ResultAndAttempts) {
  const FailureRow& row = GetParam();
  Quick(row.attemptCount);
  peer.Start(Always(row.reply));
  std::uint8_t buffer[8] = {};
  std::uint16_t count = 1;
  const Bytes data = FromHex("33 01");
  const ResultCode result = row.write ? link.WriteRegs(line, 1800, 1, data.data())
                                      : link.ReadRegs(line, 1800, count, buffer, sizeof buffer);
  EXPECT_EQ(result, row.expected);
  const auto requests = peer.Requests();
  EXPECT_EQ(requests.size(), row.attempts);
  // Every attempt sends the same frame, its CRC appended once.
  for (const Bytes& request : requests) EXPECT_EQ(request, requests.front());
}

const Bytes GoodRead = FromHex("01 03 02 33 01 6D 74");

INSTANTIATE_TEST_SUITE_P(
    Link, FailureTable,
    ::testing::Values(
        // Retried: no reply, a cut reply, a bad CRC, the exceptions outside 1 to 9.
        FailureRow{"Silent", {}, -1, 7}, FailureRow{"BadCrc", {{0, FromHex("01 03 02 33 01 6D 75")}}, -2, 7},
        FailureRow{"FourBytes", {{0, FromHex("01 03 02 33")}}, -1, 7},
        FailureRow{"Exception0IsRetried", {{0, WithCrc(FromHex("01 83 00"))}}, 30, 7},
        FailureRow{"Exception10IsRetried", {{0, WithCrc(FromHex("01 83 0A"))}}, 40, 7},
        FailureRow{"Exception33IsRetried", {{0, WithCrc(FromHex("01 83 21"))}}, 63, 7},
        // Not retried: exceptions 1 to 9 (to a read and to a write) and a reply to another request.
        FailureRow{"Exception1", {{0, WithCrc(FromHex("01 83 01"))}}, 31, 1},
        FailureRow{"Exception9", {{0, WithCrc(FromHex("01 83 09"))}}, 39, 1},
        FailureRow{"WriteException", {{0, WithCrc(FromHex("01 90 03"))}}, 33, 1, true},
        FailureRow{"WrongAddress", {{0, WithCrc(FromHex("02 03 02 33 01"))}}, -3, 1},
        FailureRow{"WriteEchoOfAnotherRegister", {{0, WithCrc(FromHex("01 10 07 09 00 01"))}}, -3, 1, true},
        // An unknown function code has no length rule: the frame ends at the gap.
        FailureRow{"UnknownFunctionEndsAtTheGap", {{0, WithCrc(FromHex("01 05 07 08 FF 00"))}}, -3, 1},
        // A gap of more than InterByteTimeout inside a reply ends it.
        FailureRow{
            "GapAfterFourBytes", {{0, FromHex("01 03 02 33")}, {450, FromHex("01 6D 74")}}, -1, 1, false, 1},
        FailureRow{"GapBeforeTheLastByte",
                   {{0, FromHex("01 03 02 33 01 6D")}, {450, FromHex("74")}},
                   -2,
                   1,
                   false,
                   1},
        FailureRow{"ShortGapIsFine", {{0, FromHex("01 03 02 33")}, {20, FromHex("01 6D 74")}}, 0, 1},
        // 0xFF before the reply is dropped; the reply must then start within InterByteTimeout.
        FailureRow{"LeadingFF", {{0, FromHex("FF FF FF")}, {20, GoodRead}}, 0, 1},
        FailureRow{"LeadingFFThenLateReply", {{0, FromHex("FF")}, {450, GoodRead}}, -1, 1, false, 1},
        // The port goes away while the reply is awaited.
        FailureRow{"VanishedPort", {{0, {}, true}}, -10, 1, false, 1}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ReplyLongerThanTheCallersBufferIsCut) {
  Quick();
  peer.Start(Always({{0, WithCrc(FromHex("01 03 06 11 22 33 44 55 66"))}}));
  std::uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  std::uint16_t count = 1;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, 2), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Bytes(buffer, buffer + 4), FromHex("11 22 AA AA"));
}

TEST_F(LinkTest, LongWriteOnASlowLineIsAwaitedFromItsLastByte) {
  // The largest write the meter operations make, 123 registers, is 255 bytes: 1063 ms on the
  // line at 2400 bit/s. The peer stands in for that line: it answers only once the request
  // would have reached it, and the meter's answer still starts well within the first-byte
  // time-out counted from the request's last byte.
  Quick(1);
  line.line.baudRate = 2400;
  line.waits.firstByteTimeout = 500;
  constexpr int lineMs = 255 * 10 * 1000 / 2400;
  peer.Start([](const Bytes& request, int) -> PeerReply {
    return {{lineMs + 50, WithCrc(Bytes(request.begin(), request.begin() + 6))}};
  });
  const Bytes data(2 * 123, 0x5A);
  EXPECT_EQ(link.WriteRegs(line, 0x0200, 123, data.data()), 0);
  EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(LinkTest, VanishedPortFailsTheReadThenTheWrite) {
  Quick(1);
  peer.Start(Always({{0, {}, true}}));
  std::uint8_t buffer[2];
  std::uint16_t count = 1;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), -10);
  EXPECT_FALSE(link.IsOpen());
  // The device is gone for good: the next transaction tries to open it again and cannot.
  line.waits.attemptCount = 7;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), -4);
}

TEST_F(LinkTest, SilentPeerAtTheDefaultTimeOuts) {
  // The real time-outs and pauses; two attempts instead of seven keep the case at 4.6 s.
  line.waits.attemptCount = 2;
  peer.Start(Always({}));
  std::uint8_t buffer[2];
  std::uint16_t count = 1;
  const auto start = Clock::now();
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), -1);
  EXPECT_GE(MsSince(start), 2 * (100 + 2000 + 200));
  EXPECT_EQ(peer.Requests().size(), 2u);
}

TEST_F(LinkTest, WaitingProcessesMessagesWithoutBurningTheProcessor) {
  Quick(1);
  line.waits.firstByteTimeout = 1000;
  peer.Start(Always({}));
  int calls = 0;
  link.ProcessMessages = [&calls] { ++calls; };
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  const auto start = Clock::now();
  std::uint8_t buffer[2];
  std::uint16_t count = 1;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), -1);
  const long long elapsed = MsSince(start);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
  EXPECT_GE(elapsed, 1000);
  EXPECT_LT(cpuMs, 0.3 * static_cast<double>(elapsed));
  EXPECT_GE(calls, 20);  // a pass at least every 5 ms: far more than 20 in a second
}

// A line whose output is held (flow control, a stuck driver) does not take the request. The link
// keeps processing the window's messages while the request waits for the line and gives up with
// -11 once a write's time (250 ms a byte plus 100 ms) is spent; the dropped request does not go
// out later. A line held only for a moment lets the request through.
TEST_F(LinkTest, AHeldLineKeepsTheWindowAnsweringAndEndsTheRequest) {
  Quick(1);
  peer.Start(Always({{0, GoodRead}}));
  // A descriptor of our own on the line, opened before the link holds it exclusively.
  const int held = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_EQ(link.OpenLink(line.line), 0);
  ASSERT_EQ(tcflow(held, TCOOFF), 0);

  Clock::time_point lastPass = Clock::now();
  long long longestGapMs = 0;
  link.ProcessMessages = [&] {
    const auto now = Clock::now();
    longestGapMs = std::max<long long>(
        longestGapMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPass).count());
    lastPass = now;
  };
  std::uint8_t buffer[2];
  std::uint16_t count = 1;
  auto start = Clock::now();
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), -11);
  EXPECT_GE(MsSince(start), 250 * 8 + 100);
  EXPECT_LT(longestGapMs, 250);  // a pass every 5 ms; a frozen window would wait seconds

  ASSERT_EQ(tcflow(held, TCOON), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(peer.Requests().empty());

  // Held for 300 ms, then released from a message handler: the waiting request goes out whole.
  ASSERT_EQ(tcflow(held, TCOOFF), 0);
  start = Clock::now();
  link.ProcessMessages = [&] {
    if (MsSince(start) >= 300) (void)tcflow(held, TCOON);
  };
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
  EXPECT_GE(MsSince(start), 300);
  EXPECT_EQ(peer.Requests(), std::vector<Bytes>{FromHex("01 03 07 08 00 01 04 BC")});
  link.ProcessMessages = nullptr;
  link.Close();
  close(held);
}

TEST_F(LinkTest, PausesProcessMessagesToo) {
  // A good exchange with pauses on: 100 ms before sending and 50 ms after the reply.
  peer.Start(Always({{0, GoodRead}}));
  int calls = 0;
  link.ProcessMessages = [&calls] { ++calls; };
  std::uint8_t buffer[2];
  std::uint16_t count = 1;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
  EXPECT_GE(calls, 5);
}

TEST_F(LinkTest, SecondTransactionFromAMessageHandlerIsRefused) {
  Quick();
  peer.Start(Always({{100, GoodRead}}));
  std::vector<ResultCode> inner;
  std::uint8_t innerBuffer[2] = {0xAA, 0xAA};
  std::uint16_t innerCount = 5;
  const Bytes innerData = FromHex("01 02");
  link.ProcessMessages = [&] {
    if (inner.size() >= 3) return;
    inner.push_back(link.ReadRegs(line, 257, innerCount, innerBuffer, sizeof innerBuffer));
    inner.push_back(link.WriteRegs(line, 257, 1, innerData.data()));
    inner.push_back(link.OpenLink(line.line));
  };
  std::uint8_t buffer[2] = {};
  std::uint16_t count = 1;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
  EXPECT_EQ(inner, (std::vector<ResultCode>{-15, -15, -15}));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Bytes(buffer, buffer + 2), FromHex("33 01"));
  EXPECT_EQ(innerCount, 5);
  EXPECT_EQ(Bytes(innerBuffer, innerBuffer + 2), FromHex("AA AA"));
  EXPECT_EQ(peer.Requests(), std::vector<Bytes>{FromHex("01 03 07 08 00 01 04 BC")});
  // Once the exchange is over the link takes the next one.
  link.ProcessMessages = nullptr;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
}

// A stop is taken only between attempts: the attempt on the line runs to its end, nothing more
// goes out, and the request ends with -15. Progress and the record hear of every attempt and of
// the request's end.
TEST_F(LinkTest, StopIsTakenBeforeTheNextAttemptOnly) {
  Quick();
  line.waits.firstByteTimeout = 100;
  peer.Start(Always({}));  // a silent meter: every attempt waits out its time-out
  std::vector<int> attempts;
  std::vector<std::pair<ResultCode, int>> ended;
  Bytes endedFrame;
  link.AttemptStarting = [&](int attempt) { attempts.push_back(attempt); };
  link.RequestEnded = [&](std::span<const std::uint8_t> frame, ResultCode result, int made) {
    ended.emplace_back(result, made);
    endedFrame.assign(frame.begin(), frame.end());
  };
  int asked = 0;
  bool stopped = false;
  link.StopRequested = [&] {
    ++asked;
    return stopped;
  };
  // Asked while the second attempt waits for its reply: that attempt still waits its time out.
  link.ProcessMessages = [&] { stopped = stopped || attempts.size() == 2; };
  std::uint8_t buffer[2] = {};
  std::uint16_t count = 1;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), results::Interrupted);
  EXPECT_EQ(peer.Requests().size(), 2u);
  EXPECT_EQ(attempts, (std::vector<int>{1, 2}));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(ended, (std::vector<std::pair<ResultCode, int>>{{-15, 2}}));
  EXPECT_EQ(endedFrame, FromHex("01 03 07 08 00 01"));

  // A stop already asked for sends nothing at all; a write is told with its data.
  attempts.clear();
  ended.clear();
  const Bytes data = FromHex("33 01");
  EXPECT_EQ(link.WriteRegs(line, 1800, 1, data.data()), -15);
  EXPECT_EQ(peer.Requests().size(), 2u);
  EXPECT_TRUE(attempts.empty());
  EXPECT_EQ(ended, (std::vector<std::pair<ResultCode, int>>{{-15, 0}}));
  EXPECT_EQ(endedFrame, FromHex("01 10 07 08 00 01 02 33 01"));
}

// A scope's hooks are the link's for its life only: the earlier ones come back at its end, also
// when an exception ends it, and a scope inside another gives back the outer scope's.
TEST_F(LinkTest, AHooksScopeGivesBackWhatWasAttached) {
  std::string said;
  const auto hooks = [&said](const std::string& name) {
    return ModbusLink::Hooks{[&said, name] { said += name + ":pump "; },
                             [&said, name] { return said += name + ":stop? ", false; },
                             [&said, name](int) { said += name + ":attempt "; }, nullptr};
  };
  const auto ask = [&] {
    said.clear();
    if (link.ProcessMessages) link.ProcessMessages();
    if (link.StopRequested) link.StopRequested();
    if (link.AttemptStarting) link.AttemptStarting(1);
    return said;
  };
  link.StopRequested = [&said] { return said += "before:stop? ", false; };
  {
    const ModbusLink::HooksScope outer(link, hooks("run"));
    EXPECT_EQ(ask(), "run:pump run:stop? run:attempt ");
    try {
      const ModbusLink::HooksScope inner(link, hooks("probe"));
      EXPECT_EQ(ask(), "probe:pump probe:stop? probe:attempt ");
      throw std::runtime_error("left early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ask(), "run:pump run:stop? run:attempt ");
  }
  EXPECT_EQ(ask(), "before:stop? ");
  EXPECT_FALSE(link.RequestEnded);
}

// An adapter without echo suppression: every request's bytes (all of them, or only the first
// `cut`) come back before the meter's answer, which `answer` gives.
testing::PeerScript Echoing(std::size_t cut, std::function<Bytes(const Bytes&)> answer) {
  return [cut, answer](const Bytes& request, int) -> PeerReply {
    Bytes line(request.begin(),
               request.begin() + (cut == 0 ? request.size() : std::min(cut, request.size())));
    const Bytes reply = answer(request);
    line.insert(line.end(), reply.begin(), reply.end());
    return {{0, line}};
  };
}

// What a meter answers a read of 1800 and any write.
Bytes MeterAnswer(const Bytes& request) {
  if (request[1] == 16) return WithCrc(Bytes(request.begin(), request.begin() + 6));
  return GoodRead;
}

const std::string EchoLine = "адаптер возвращает эхо запроса, эхо отбрасывается";

std::size_t EchoLines(const std::filesystem::path& folder) {
  const std::vector<std::string> messages = testing::LogMessages(folder);
  return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), EchoLine));
}

// The echo, whole or cut short, is dropped and the reply after it read, for a read and a write,
// in one attempt; the log says so once for the port, also after it is opened again (every run lets
// its port go at its end; the same adapter echoes as it did).
TEST_F(LinkTest, AnEchoingLineIsReadPastTheEcho) {
  Quick(1);
  const Bytes data = FromHex("33 01");
  for (std::size_t cut : {0u, 1u, 4u, 7u, 10u}) {
    SCOPED_TRACE(cut);
    const std::size_t before = peer.Requests().size();
    peer.Start(Echoing(cut, MeterAnswer));
    std::uint8_t buffer[2] = {};
    std::uint16_t count = 1;
    EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
    EXPECT_EQ(Bytes(buffer, buffer + 2), FromHex("33 01"));
    EXPECT_EQ(link.WriteRegs(line, 1800, 1, data.data()), 0);
    EXPECT_EQ(peer.Requests().size() - before, 2u);
    peer.Stop();
  }
  EXPECT_EQ(EchoLines(dir.Path() / "Protocols"), 1u);
  link.Close();
  peer.Start(Echoing(0, MeterAnswer));
  std::uint8_t buffer[2] = {};
  std::uint16_t count = 1;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
  EXPECT_EQ(EchoLines(dir.Path() / "Protocols"), 1u);
}

// Behind the echo, the meter's failures are what they are on a line without one.
TEST_F(LinkTest, BehindTheEchoFailuresStayWhatTheyAre) {
  Quick(2);
  const struct {
    const char* name;
    Bytes answer;
    ResultCode expected;
    std::size_t attempts;
  } rows[] = {
      {"Silent", {}, -1, 2},
      {"BadCrc", FromHex("01 03 02 33 01 6D 75"), -2, 2},
      {"Refused", WithCrc(FromHex("01 83 02")), 32, 1},
      {"OtherAddress", WithCrc(FromHex("02 03 02 33 01")), -3, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = peer.Requests().size();
    peer.Start(Echoing(0, [&row](const Bytes&) { return row.answer; }));
    std::uint8_t buffer[2] = {};
    std::uint16_t count = 1;
    EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), row.expected);
    EXPECT_EQ(peer.Requests().size() - before, row.attempts);
    peer.Stop();
  }
}

// A write whose byte count and first data byte happen to be the CRC of its first six bytes: its
// reply is the request's first eight bytes. Without an echo that is the reply, taken once the
// line falls silent; with an echo, the request's further bytes show it was the echo.
TEST_F(LinkTest, AReplyThatLooksLikeTheEchosStartIsStillTheReply) {
  Quick(1);
  std::uint16_t reg = 0;
  std::uint8_t data[2] = {0, 0x55};
  for (unsigned r = 0; r <= 0xFFFF; ++r) {
    const std::uint8_t header[6] = {1, 16, static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r),
                                    0, 1};
    const std::uint16_t crc = Crc16Modbus(header, 6);
    if ((crc & 0xFF) != 2) continue;
    reg = static_cast<std::uint16_t>(r);
    data[0] = static_cast<std::uint8_t>(crc >> 8);
    break;
  }
  ASSERT_NE(reg, 0);
  peer.Start([](const Bytes& request, int) -> PeerReply {
    return {{0, WithCrc(Bytes(request.begin(), request.begin() + 6))}};
  });
  EXPECT_EQ(link.WriteRegs(line, reg, 1, data), 0);
  const std::vector<Bytes> sent = peer.Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 8),
            WithCrc(Bytes(sent[0].begin(), sent[0].begin() + 6)));
  peer.Stop();
  peer.Start(Echoing(0, MeterAnswer));
  EXPECT_EQ(link.WriteRegs(line, reg, 1, data), 0);
  EXPECT_EQ(peer.Requests().size(), 2u);
  EXPECT_EQ(EchoLines(dir.Path() / "Protocols"), 1u);
}

TEST_F(LinkTest, CountsTheFrameCannotCarryAreRefusedUnsent) {
  Quick(1);
  peer.Start(Always({}));
  const Bytes data(2 * 2000, 0);
  EXPECT_EQ(link.WriteRegs(line, 1800, 128, data.data()), -6);
  EXPECT_EQ(link.WriteRegs(line, 1800, 2000, data.data()), -6);
  EXPECT_TRUE(peer.Requests().empty());
  EXPECT_FALSE(link.IsOpen());
}

TEST_F(LinkTest, LargestWriteAndLargestRead) {
  Quick();
  peer.Start([](const Bytes& request, int) -> PeerReply {
    if (request[1] == 16) return {{0, WithCrc(Bytes(request.begin(), request.begin() + 6))}};
    Bytes reply = FromHex("01 03 FE");
    for (int i = 0; i < 254; ++i) reply.push_back(static_cast<std::uint8_t>(i));
    return {{0, WithCrc(reply)}};
  });
  Bytes data(254);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(255 - i);
  EXPECT_EQ(link.WriteRegs(line, 0, 127, data.data()), 0);
  const Bytes request = peer.Requests().at(0);
  ASSERT_EQ(request.size(), 9u + 254u);
  EXPECT_EQ(Bytes(request.begin() + 7, request.end() - 2), data);
  Bytes buffer(254);
  std::uint16_t count = 127;
  EXPECT_EQ(link.ReadRegs(line, 0, count, buffer.data(), buffer.size()), 0);
  EXPECT_EQ(count, 254);
  EXPECT_EQ(buffer[253], 253);
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

// A port that fails on cue, for the two rows a pseudo-terminal cannot show in isolation: a
// read failure that goes away again, and a write failure with a chosen error number.
class FlakyPort : public SerialPort {
 public:
  OpenOutcome Open(const SerialLineSettings&) override {
    open = true;
    return OpenOutcome::Ok;
  }
  bool IsOpen() const override { return open; }
  void Close() override { open = false; }
  ReadOutcome ReadByte(std::uint8_t& byte) override {
    if (writes == 0) return ReadOutcome::Nothing;  // the drain before the first send
    if (writes <= failingReads) return ReadOutcome::Failed;
    if (next >= reply.size()) return ReadOutcome::Nothing;
    byte = reply[next++];
    return ReadOutcome::Byte;
  }
  bool WaitReadable(Clock::time_point) override { return true; }
  bool Write(const std::uint8_t*, std::size_t) override {
    ++writes;
    next = 0;
    return writeError == 0;
  }
  SerialFailure LastFailure() const override { return {writeError, false}; }

  bool open = false;
  int writes = 0;
  int failingReads = 0;
  int writeError = 0;
  Bytes reply = FromHex("01 03 02 33 01 6D 74");
  std::size_t next = 0;
};

TEST(LinkWithAFlakyPort, ReadFailureIsTriedAgainWriteFailureIsNot) {
  testing::TempDir dir;
  OperationLog log;
  log.SetLogFolder(dir.Path());
  auto owned = std::make_unique<FlakyPort>();
  FlakyPort& port = *owned;
  ModbusLink link(log, std::move(owned));
  LinkSettings line;
  line.waits.linkPauses = 0;
  std::uint8_t buffer[2];
  std::uint16_t count = 1;

  port.failingReads = 2;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
  EXPECT_EQ(port.writes, 3);

  port.writes = 0;
  port.failingReads = 7;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), -10);
  EXPECT_EQ(port.writes, 7);

  port.writes = 0;
  port.writeError = EACCES;
  EXPECT_EQ(link.ReadRegs(line, 1800, count, buffer, sizeof buffer), ResultCode::SystemError(EACCES));
  EXPECT_EQ(port.writes, 1);
}

}  // namespace
}  // namespace velmo
