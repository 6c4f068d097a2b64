// The link against an independent Modbus implementation: pymodbus's RTU server code on one end
// of a socat pseudo-terminal pair, our ReadRegs/WriteRegs on the other, at the real time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/OperationLog.h"
#include "modbus/ModbusLink.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Hex.h"
#include "tests/support/TempDir.h"

namespace velmo {
namespace {

using testing::BackgroundChild;
using testing::Bytes;
using testing::FromHex;
using testing::ReadFile;

bool WaitFor(const std::filesystem::path& path, const BackgroundChild& child) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(path)) return true;
    if (!child.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class PymodbusPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto d = dir.Path();
    socat = std::make_unique<BackgroundChild>(
        std::vector<std::string>{"/usr/bin/socat", "-d", "-d",
                                 "pty,raw,echo=0,link=" + (d / "meter").string(),
                                 "pty,raw,echo=0,link=" + (d / "link").string()},
        d / "socat.log");
    ASSERT_TRUE(WaitFor(d / "meter", *socat) && WaitFor(d / "link", *socat)) << ReadFile(d / "socat.log");
    server = std::make_unique<BackgroundChild>(
        std::vector<std::string>{"/usr/bin/python3", VELMO_SOURCE_DIR "/tests/modbus/pymodbus_rtu_server.py",
                                 "--port", (d / "meter").string(), "--state", (d / "state.json").string(),
                                 "--ready", (d / "ready").string()},
        d / "server.log");
    ASSERT_TRUE(WaitFor(d / "ready", *server)) << ReadFile(d / "server.log");
    log.SetLogFolder(d / "Protocols");
    line.line.portName = (d / "link").string();
    line.line.baudRate = 19200;
    line.address = 1;
  }

  // What the server holds, register -> value, as it dumped it after the last write.
  std::map<int, int> ServerRegisters() const {
    std::map<int, int> regs;
    const auto state = nlohmann::json::parse(ReadFile(dir.Path() / "state.json"));
    for (const auto& [reg, value] : state.items()) regs[std::stoi(reg)] = value.get<int>();
    return regs;
  }

  Bytes Read(std::uint16_t first, std::uint16_t count, ResultCode expected = 0) {
    Bytes buffer(2 * count + 2, 0xAA);
    const ResultCode result = link.ReadRegs(line, first, count, buffer.data(), buffer.size());
    EXPECT_EQ(result, expected) << "reading " << first;
    buffer.resize(result == 0 ? count : 0);
    return buffer;
  }

  testing::TempDir dir;
  std::unique_ptr<BackgroundChild> socat;
  std::unique_ptr<BackgroundChild> server;
  OperationLog log;
  ModbusLink link{log};
  LinkSettings line;
};

TEST_F(PymodbusPeer, RegistersTravelAsTheyStandInTheImage) {
  // The server holds numbers, the Modbus way: high byte first inside each register.
  EXPECT_EQ(Read(1800, 1), FromHex("01 33"));
  EXPECT_EQ(Read(100, 2), FromHex("12 34 AB CD"));

  // A block image of little-endian numbers goes out byte for byte: image byte 2k is the high
  // byte of register first + k as the server sees it.
  const Bytes image = FromHex("E8 03 CD CC 8C 3F");  // u16 1000, f32 1.1
  ASSERT_EQ(link.WriteRegs(line, 200, 3, image.data()), 0);
  EXPECT_EQ(ServerRegisters(),
            (std::map<int, int>{
                {100, 0x1234}, {101, 0xABCD}, {200, 0xE803}, {201, 0xCDCC}, {202, 0x8C3F}, {1800, 0x0133}}));
  EXPECT_EQ(Read(200, 3), image);
}

TEST_F(PymodbusPeer, LargestBlockAndRefusals) {
  Bytes block(2 * 123);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ASSERT_EQ(link.WriteRegs(line, 1000, 123, block.data()), 0);
  EXPECT_EQ(Read(1000, 123), block);
  EXPECT_EQ(ServerRegisters().at(1000), (block[0] << 8) | block[1]);

  // Refusals come back as exception replies, at once: registers the server does not have (2),
  // and more registers than standard Modbus allows in one request (3).
  Read(5000, 1, 32);
  Read(0, 126, 33);
  EXPECT_EQ(link.WriteRegs(line, 1000, 124, Bytes(248).data()), 33);
  // Another device address: the server keeps quiet.
  line.waits.attemptCount = 1;
  line.address = 2;
  Read(1800, 1, -1);
}

}  // namespace
}  // namespace velmo
