// The meter operations over a real pseudo-terminal against the simulator: the serial backend,
// the framing on the line and what the meter ends up holding, compared with our images.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "channels/ChannelSteps.h"
#include "common/CodePage.h"
#include "common/OperationLog.h"
#include "meter/MeterOperations.h"
#include "modbus/ModbusLink.h"
#include "tests/meter/MeterTestSupport.h"
#include "tests/support/Hex.h"

extern char** environ;

namespace velmo {
namespace {

namespace fs = std::filesystem;
using testing::ToHex;

// A folder of its own for every test, so that tests run in parallel never share a file.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velmo-meter-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// velmo-meter-sim as a child process; its first line of output is the terminal's path.
class Simulator {
 public:
  explicit Simulator(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), std::string(VELMO_BIN_DIR) + "/velmo-meter-sim");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start " + args[0]);
    }
    out_ = out[0];
    // The first line, with a generous limit for a loaded machine.
    char c = 0;
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, 10000) == 1 && read(out_, &c, 1) == 1 && c != '\n') ptyPath_ += c;
  }
  ~Simulator() { Stop(); }

  const std::string& PtyPath() const { return ptyPath_; }

  // SIGTERM makes the simulator write its dump and leave.
  int Stop() {
    int status = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_ >= 0) close(out_), out_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string ptyPath_;
};

struct LineMeter {
  explicit LineMeter(const std::string& pty) : link(log), ops(link, images, test::PinnedTime) {
    test::QuietFastLink(log, link);
    link.ComSettings.portName = pty;
  }
  OperationLog log;
  ModbusLink link;
  BlockImages images;
  MeterOperations ops;
};

TEST(MeterOnTheLine, IdentifyMeter) {
  struct Case {
    std::vector<std::string> args;
    const char* name;
    std::uint16_t type;
  } cases[] = {
      {{"--type", "307"}, "ВЕЛМО-307", 307},
      {{"--no-type-register"}, "ВЕЛМО-30x", 0},
  };
  for (const Case& c : cases) {
    Simulator sim(c.args);
    ASSERT_FALSE(sim.PtyPath().empty());
    LineMeter m(sim.PtyPath());
    std::string name;
    EXPECT_EQ(m.ops.IdentifyMeter(name), 0);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(m.ops.MeterType(), c.type);
  }
}

// A temperature group filled from descriptions and written over the line: what the simulator
// keeps is exactly our header, our 16 records and our input block.
TEST(MeterOnTheLine, GroupWriteLeavesOurImagesInTheMeter) {
  TempDir dir;
  const fs::path dump = dir.path / "dump.json";
  Simulator sim({"--type", "307", "--serial", "A1B2C3D4", "--dump", dump.string()});
  ASSERT_FALSE(sim.PtyPath().empty());
  LineMeter m(sim.PtyPath());
  m.ops.ResetBlockImages();
  std::string serial;
  ASSERT_EQ(m.ops.ReadSerialNumber(serial), 0);
  EXPECT_EQ(serial, "A1B2C3D4");

  const Json temperatures = Json::parse(R"([
    {"param_type": "Pt100", "param_index": 3, "num_of_chan": 1, "calc_average": "1A", "description": "Подача",
     "check_min": -50, "check_max": 150, "device_type": "КТПТР-01", "device_sn": "123", "device_prec": "B"},
    {"param_type": "deltaT", "param_index": 15, "num_of_chan": "345678", "description": "dT"}])");
  ASSERT_TRUE(FillTemperatureChannels(temperatures, false, CodePage("CP1251"), m.images.Channels).ok);
  ASSERT_EQ(m.ops.WriteTemperatureChannels(), 0);
  ASSERT_EQ(sim.Stop(), 0);

  std::ifstream in(dump);
  ASSERT_TRUE(in) << dump;
  const Json blocks = Json::parse(in);
  const ChannelImages& c = m.images.Channels;
  EXPECT_EQ(blocks.at("768"), ToHex(c.TemperatureHeader, ""));
  EXPECT_EQ(blocks.at("768"), "C00000C0");
  for (std::size_t slot = 0; slot < ChannelSlots; ++slot)
    EXPECT_EQ(
        blocks.at(std::to_string(769 + slot)),
        ToHex(std::span(c.TemperatureRecords).subspan(slot * TemperatureRecordSize, TemperatureRecordSize),
              ""))
        << slot;
  EXPECT_EQ(blocks.at("786"), ToHex(c.TemperatureInputs, ""));
  EXPECT_EQ(blocks.size(), 18u);
}

}  // namespace
}  // namespace velmo
