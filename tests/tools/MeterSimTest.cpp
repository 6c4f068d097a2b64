// velmo-meter-sim over its pseudo-terminal: raw frames from the test, then an independent Modbus
// master (mbpoll) to show that our frames and CRC agree with another implementation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "document/Json.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Frames.h"
#include "tests/support/PtyClient.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace velmo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

const std::string kType307 = "01 03 02 33 01 6D 74";

TEST(MeterSim, ServesTheMeterAndLeavesItsRecordAndDump) {
  TempDir dir;
  SimProcess sim({"--record", dir / "requests.jsonl", "--dump", dir / "meter.json", "--link", dir / "meter"});
  ASSERT_EQ(sim.Path().rfind("/dev/pts/", 0), 0u) << sim.Path();
  char target[64] = {};
  ASSERT_GT(readlink((dir / "meter").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(sim.Path(), target);

  PtyClient client(dir / "meter");
  ASSERT_TRUE(client.IsOpen());
  EXPECT_EQ(client.Exchange(FromHex("01 03 07 08 00 01 04 BC"), 7), kType307);

  const Bytes season = FromHex("0F 05 0F 09 00 00 A0 40 00 00 A0 40");
  const Bytes write = WriteRequest(1, 258, season);
  EXPECT_EQ(client.Exchange(write, 8), ToHex(WithCrc(Bytes(write.begin(), write.begin() + 6))));
  // The largest block, in one frame.
  EXPECT_EQ(client.Exchange(WriteRequest(1, 785, Bytes(246, 0x5A)), 8),
            ToHex(WithCrc(FromHex("01 10 03 11 00 7B"))));

  // No reply: a bad CRC, another address.
  Bytes bad = ReadRequest(1, 1800);
  bad[7] ^= 0x55;
  EXPECT_EQ(client.Exchange(bad, 0), "");
  EXPECT_EQ(client.Exchange(ReadRequest(2, 1800), 0), "");

  // Garbage without an end: the silence after it puts the receiver back in step.
  client.Send(FromHex("01 03 07"));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(client.Exchange(ReadRequest(1, 1800), 7), kType307);
  // Another function's frame ends with the silence and gets exception 1.
  EXPECT_EQ(client.Exchange(WithCrc(FromHex("01 06 01 03 00 19")), 5), ToHex(WithCrc(FromHex("01 86 01"))));

  EXPECT_EQ(sim.Stop(SIGTERM), 0);
  EXPECT_FALSE(Exists(dir / "meter"));

  const Json dump = Json::parse(ReadFile(dir / "meter.json"));
  EXPECT_EQ(dump.size(), 2u);
  EXPECT_EQ(dump.value("258", ""), "0F050F090000A0400000A040");
  EXPECT_EQ(dump.value("785", "").size(), 492u);

  std::vector<Json> lines;
  std::istringstream record(ReadFile(dir / "requests.jsonl"));
  for (std::string line; std::getline(record, line);) lines.push_back(Json::parse(line));
  ASSERT_EQ(lines.size(), 7u);  // the garbage was dropped unseen
  EXPECT_EQ(lines[0]["index"], 1);
  EXPECT_EQ(lines[0]["function"], 3);
  EXPECT_EQ(lines[0]["register"], 1800);
  EXPECT_EQ(lines[0]["count"], 1);
  EXPECT_EQ(lines[0]["reply"], "01030233016D74");
  EXPECT_EQ(lines[1]["register"], 258);
  EXPECT_EQ(lines[1]["count"], 6);
  EXPECT_EQ(lines[1]["data"], "0F050F090000A0400000A040");
  EXPECT_EQ(lines[3]["crc_ok"], false);
  EXPECT_EQ(lines[3]["reply"], "");
  EXPECT_EQ(lines[4]["address"], 2);
  EXPECT_EQ(lines[4]["reply"], "");
  EXPECT_LE(lines[0]["time"].get<double>(), lines[6]["time"].get<double>());
}

TEST(MeterSim, ProfileAndFaultsOnTheLine) {
  struct Step {
    Bytes request;
    std::string reply;
  };
  struct Case {
    std::vector<std::string> options;
    std::vector<Step> steps;
  };
  const std::string corrupted307 = "01 03 02 33 01 6D 8B";
  const Case cases[] = {
      {{"--silent-first", "1", "--bad-crc", "1", "--ff-preamble", "2"},
       {{ReadRequest(1, 1800), ""},
        {ReadRequest(1, 1800), "FF FF " + corrupted307},
        {ReadRequest(1, 1800), "FF FF " + kType307}}},
      {{"--silent"}, {{ReadRequest(1, 1800), ""}, {ReadRequest(1, 1801), ""}}},
      {{"--no-type-register"},
       {{ReadRequest(1, 1800), "01 83 02 C0 F1"},
        {ReadRequest(1, 1801), ToHex(WithCrc(FromHex("01 03 02 02 01")))}}},
      {{"--type", "308", "--version", "3.14", "--serial", "AB-7", "--address", "5", "--refuse", "258:4",
        "--refuse", "1029:6"},
       {{ReadRequest(5, 1800), ToHex(WithCrc(FromHex("05 03 02 34 01")))},
        {ReadRequest(5, 1801), ToHex(WithCrc(FromHex("05 03 02 03 0E")))},
        {ReadRequest(5, 257), ToHex(WithCrc(FromHex("05 03 09 00 41 42 2D 37 00 00 00 00")))},
        {ReadRequest(1, 1800), ""},
        {WriteRequest(5, 258, Bytes(12)), ToHex(WithCrc(FromHex("05 90 04")))},
        {WriteRequest(5, 1029, Bytes(40)), ToHex(WithCrc(FromHex("05 90 06")))},
        {WriteRequest(5, 1030, Bytes(40)), ToHex(WithCrc(FromHex("05 10 04 06 00 14")))}}},
  };
  for (const Case& c : cases) {
    SimProcess sim(c.options);
    PtyClient client(sim.Path());
    ASSERT_TRUE(client.IsOpen()) << c.options[0];
    for (const Step& step : c.steps) {
      const std::size_t length = step.reply.empty() ? 0 : FromHex(step.reply).size();
      EXPECT_EQ(client.Exchange(step.request, length), step.reply)
          << c.options[0] << " register " << (step.request[2] << 8 | step.request[3]);
    }
  }
}

// A meter hears only the rate it is set to: what comes at another rate is noise to it, and a
// frame sent at its rate afterwards is answered as if nothing had come before.
TEST(MeterSim, AnswersOnlyAtItsOwnSpeed) {
  struct Case {
    std::vector<std::string> options;
    speed_t line;
    bool answers;
  };
  const Case cases[] = {
      {{}, B19200, true},
      {{}, B9600, false},
      {{"--speed", "9600"}, B9600, true},
      {{"--speed", "9600"}, B19200, false},
      {{"--speed", "115200"}, B115200, true},
      {{"--speed", "0"}, B2400, true},
  };
  for (const Case& c : cases) {
    SimProcess sim(c.options);
    PtyClient client(sim.Path(), c.line);
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Exchange(ReadRequest(1, 1800), c.answers ? 7 : 0), c.answers ? kType307 : "")
        << (c.options.empty() ? "default" : c.options[1]) << " line " << c.line;
  }
  // Half a frame at the wrong rate, then a whole one at the right rate: the meter forgets the half.
  SimProcess sim({"--speed", "9600"});
  {
    PtyClient wrong(sim.Path(), B19200);
    ASSERT_TRUE(wrong.IsOpen());
    const Bytes request = ReadRequest(1, 1800);
    wrong.Send(Bytes(request.begin(), request.begin() + 4));
    EXPECT_EQ(ToHex(wrong.Receive(1, 200).bytes), "");
  }
  PtyClient right(sim.Path(), B9600);
  ASSERT_TRUE(right.IsOpen());
  EXPECT_EQ(right.Exchange(ReadRequest(1, 1800), 7), kType307);
}

TEST(MeterSim, DelaysAndSplitsRepliesAsAsked) {
  {
    SimProcess sim({"--reply-delay-ms", "100", "--gap-ms", "150"});
    PtyClient client(sim.Path());
    ASSERT_TRUE(client.IsOpen());
    // The gap lies between the two halves. This process seeing the first half late (a loaded
    // machine) shortens the gap it measures, never lengthens it: one of three replies must show it.
    bool split = false;
    for (int reply = 0; reply < 3 && !split; ++reply) {
      const auto sent = Clock::now();
      client.Send(ReadRequest(1, 1800));
      const PtyClient::Arrival a = client.Receive(7, 1000);
      ASSERT_EQ(ToHex(a.bytes), kType307);
      EXPECT_GE(a.first - sent, 100ms);
      EXPECT_GE(a.last - sent, 240ms);
      split = a.last - a.first >= 140ms;
    }
    EXPECT_TRUE(split);
  }
  {
    // 8 + 7 bytes at 10 bits each at 1200 baud: 125 ms.
    SimProcess sim({"--wire-baud", "1200"});
    PtyClient client(sim.Path());
    ASSERT_TRUE(client.IsOpen());
    const auto sent = Clock::now();
    client.Send(ReadRequest(1, 1800));
    const PtyClient::Arrival a = client.Receive(7, 1000);
    EXPECT_EQ(ToHex(a.bytes), kType307);
    EXPECT_GE(a.first - sent, 125ms);
  }
}

TEST(MeterSim, HangsUpAfterTheGivenRequests) {
  TempDir dir;
  SimProcess sim({"--hangup-after", "2", "--dump", dir / "meter.json", "--link", dir / "meter"});
  PtyClient client(sim.Path());
  ASSERT_TRUE(client.IsOpen());
  EXPECT_EQ(client.Exchange(ReadRequest(2, 1800), 0), "");  // not a request to this meter
  EXPECT_EQ(client.Exchange(ReadRequest(1, 1800), 7), kType307);
  EXPECT_EQ(client.Exchange(WriteRequest(1, 259, {25, 0}), 8), ToHex(WithCrc(FromHex("01 10 01 03 00 01"))));
  EXPECT_TRUE(client.Receive(1, 2000).hungUp);
  EXPECT_EQ(sim.Wait(5000), 0);
  EXPECT_FALSE(Exists(dir / "meter"));
  EXPECT_EQ(Json::parse(ReadFile(dir / "meter.json")).value("259", ""), "1900");
}

TEST(MeterSim, OutlivesItsClientsWithoutSpinning) {
  TempDir dir;
  SimProcess sim({"--dump", dir / "meter.json"});
  {
    PtyClient client(sim.Path());
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Exchange(ReadRequest(1, 1800), 7), kType307);
  }
  // With no client the master reports a hang-up on every poll; a busy loop there would take a
  // whole processor.
  const long before = sim.CpuTicks();
  std::this_thread::sleep_for(1s);
  const long used = sim.CpuTicks() - before;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "ticks in one second without a client";

  PtyClient again(sim.Path());
  ASSERT_TRUE(again.IsOpen());
  EXPECT_EQ(again.Exchange(WriteRequest(1, 259, {25, 0}), 8), ToHex(WithCrc(FromHex("01 10 01 03 00 01"))));
  again.Close();
  EXPECT_EQ(sim.Stop(SIGINT), 0);
  EXPECT_EQ(Json::parse(ReadFile(dir / "meter.json")).value("259", ""), "1900");
}

TEST(MeterSim, RejectsMalformedOptions) {
  const std::vector<std::vector<std::string>> cases = {
      {"--refuse", "258"},    {"--refuse", "258:0"},     {"--refuse", "70000:4"}, {"--version", "2"},
      {"--version", "2.300"}, {"--serial", "123456789"}, {"--address", "0"},      {"--type", "70000"},
      {"--no-such-option"},   {"--speed", "-1"},         {"--speed", "fast"},
  };
  for (std::vector<std::string> options : cases) {
    options.insert(options.begin(), BinPath("velmo-meter-sim"));
    int out = -1;
    const pid_t pid = SpawnWithPipe(options, out);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ReadAll(out, 5000), "") << options[1] << " " << (options.size() > 2 ? options[2] : "");
    close(out);
    EXPECT_GT(WaitChild(pid, 5000), 0) << options[1];
  }
}

// mbpoll, an independent Modbus master, on the simulator's terminal.
std::string Mbpoll(const std::vector<std::string>& arguments, int& status) {
  std::vector<std::string> argv = {
      "/usr/bin/mbpoll", "-m", "rtu", "-a", "1", "-b", "19200", "-P", "none", "-0", "-1", "-o", "2"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int out = -1;
  const pid_t pid = SpawnWithPipe(argv, out, true);
  if (pid <= 0) {
    status = -1;
    return {};
  }
  std::string text = ReadAll(out, 20000);
  close(out);
  status = WaitChild(pid, 5000);
  return text;
}

TEST(MeterSim, AgreesWithAnIndependentModbusMaster) {
  if (access("/usr/bin/mbpoll", X_OK) != 0)
    FAIL() << "mbpoll is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  SimProcess sim({"--type", "307", "--version", "2.1", "--dump", dir / "meter.json"});
  ASSERT_FALSE(sim.Path().empty());
  int status = 0;

  // -0: mbpoll's reference numbers are the registers on the wire, not 1-based.
  std::string out = Mbpoll({"-t", "4:hex", "-r", "1800", "-c", "1", sim.Path()}, status);
  EXPECT_EQ(status, 0) << out;
  // mbpoll shows a register as a big-endian number: the bytes 33 01 read as 0x3301.
  EXPECT_NE(out.find("[1800]: \t0x3301"), std::string::npos) << out;

  out = Mbpoll({"-t", "4:hex", "-r", "1801", "-c", "1", sim.Path()}, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[1801]: \t0x0201"), std::string::npos) << out;

  // Its function 16 frame is taken as ours is: two registers to the configuration date.
  out = Mbpoll({"-t", "4", "-r", "1537", sim.Path(), std::to_string(0x0E02), std::to_string(0x0325)}, status);
  EXPECT_EQ(status, 0) << out;

  // And its exception handling sees our exception replies.
  out = Mbpoll({"-t", "4:hex", "-r", "1802", "-c", "1", sim.Path()}, status);
  EXPECT_NE(out.find("Illegal data address"), std::string::npos) << out;

  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_EQ(Json::parse(ReadFile(dir / "meter.json")).value("1537", ""), "0E020325");
}

}  // namespace
}  // namespace velmo::testing
