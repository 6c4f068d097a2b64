// The meter operations over a real pseudo-terminal against the simulator: the serial backend,
// the framing on the line and what the meter ends up holding, compared with our images.
#include <gtest/gtest.h>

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
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using testing::SimProcess;
using testing::TempDir;
using testing::ToHex;

// Holds everything one test needs to talk to the simulator. Members are built in declaration
// order, so the log exists before the link that takes it, and the link and images exist before the
// operations that take them.
struct LineMeter {
  explicit LineMeter(const std::string& pty) : link(log), ops(link, images, testing::PinnedTime) {
    line = testing::QuietFastLink(log);
    // Only the port changes; every other setting is the one testing::QuietFastLink gives.
    line.line.portName = pty;
  }
  OperationLog log;
  ModbusLink link;
  BlockImages images;
  MeterOperations ops;
  LinkSettings line;
};

// When the simulator has no type register, identification still returns 0, the name falls back to
// ВЕЛМО-30x and MeterType reports 0.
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
    SimProcess sim(c.args);
    // An empty path means no pseudo-terminal came up, and the assertion ends the test there.
    ASSERT_FALSE(sim.Path().empty());
    LineMeter m(sim.Path());
    std::string name;
    EXPECT_EQ(m.ops.IdentifyMeter(m.line, name), 0);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(m.ops.MeterType(), c.type);
  }
}

// A temperature group filled from descriptions and written over the line: what the simulator
// keeps is exactly our header, our 16 records and our input block.
TEST(MeterOnTheLine, GroupWriteLeavesOurImagesInTheMeter) {
  TempDir dir;
  const fs::path dump = dir.Path() / "dump.json";
  // The dump file receives the blocks the simulator holds, keyed by register number as text.
  SimProcess sim({"--type", "307", "--serial", "A1B2C3D4", "--dump", dump.string()});
  ASSERT_FALSE(sim.Path().empty());
  LineMeter m(sim.Path());
  m.ops.ResetBlockImages();
  std::string serial;
  ASSERT_EQ(m.ops.ReadSerialNumber(m.line, serial), 0);
  EXPECT_EQ(serial, "A1B2C3D4");

  const Json temperatures = Json::parse(R"([
    {"param_type": "Pt100", "param_index": 3, "num_of_chan": 1, "calc_average": "1A", "description": "Подача",
     "check_min": -50, "check_max": 150, "device_type": "КТПТР-01", "device_sn": "123", "device_prec": "B"},
    {"param_type": "deltaT", "param_index": 15, "num_of_chan": "345678", "description": "dT"}])");
  ASSERT_TRUE(
      FillChannels(ChannelGroup::Temperature, temperatures, false, CodePage("CP1251"), m.images.Channels).ok);
  ASSERT_EQ(m.ops.WriteTemperatureChannels(m.line), 0);
  // The dump is read only after the simulator has stopped with status 0, so it holds what the
  // meter kept at its end.
  ASSERT_EQ(sim.Stop(), 0);

  std::ifstream in(dump);
  ASSERT_TRUE(in) << dump;
  const Json blocks = Json::parse(in);
  const ChannelImages& c = m.images.Channels;
  EXPECT_EQ(blocks.at("768"), ToHex(c.TemperatureHeader, ""));
  // Besides matching our image, the header is pinned to a fixed value, so a fill that went wrong
  // in the same way on both sides would still fail.
  EXPECT_EQ(blocks.at("768"), "C00000C0");
  for (std::size_t slot = 0; slot < ChannelSlots; ++slot)
    EXPECT_EQ(
        blocks.at(std::to_string(769 + slot)),
        ToHex(std::span(c.TemperatureRecords).subspan(slot * TemperatureRecordSize, TemperatureRecordSize),
              ""))
        << slot;
  EXPECT_EQ(blocks.at("786"), ToHex(c.TemperatureInputs, ""));
  // One header, 16 records and one input block make 18 keys, so the write touched no other
  // register.
  EXPECT_EQ(blocks.size(), 18u);
}

}  // namespace
}  // namespace velmo
