#pragma once
// A meter operations object on a link to a meter in memory: the virtual meter, or a port that
// answers reads with whatever data bytes a test wants (replies shorter or longer than a block).
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/OperationLog.h"
#include "meter/BlockImages.h"
#include "meter/MeterOperations.h"
#include "modbus/Crc16.h"
#include "modbus/LinkSettings.h"
#include "modbus/ModbusLink.h"
#include "plan/VirtualMeter.h"
#include "platform/SerialPort.h"

namespace velmo::testing {

// Sunday 2 March 2025, 14:05:09.
inline LocalDateTime PinnedTime() {
  LocalDateTime t;
  t.year = 2025;
  t.month = 3;
  t.day = 2;
  t.hour = 14;
  t.minute = 5;
  t.second = 9;
  t.weekday = 7;
  return t;
}

// A quiet log and a line without pauses, to the meter at address 1.
inline LinkSettings QuietFastLink(OperationLog& log) {
  log.LogToFile = false;
  LinkSettings line;
  line.waits.linkPauses = 0;
  line.address = 1;
  line.line.portName = "memory";
  line.line.baudRate = 19200;
  return line;
}

struct MemoryMeter {
  explicit MemoryMeter(VirtualMeterProfile profile = {})
      : meter(std::move(profile)),
        link(log, std::make_unique<InMemorySerialPort>(meter)),
        ops(link, images, [this] { return now; }) {
    line = QuietFastLink(log);
  }

  VirtualMeter meter;
  OperationLog log;
  ModbusLink link;
  BlockImages images;
  LocalDateTime now = PinnedTime();
  MeterOperations ops;
  LinkSettings line;
};

// Answers a read of register r with the data bytes replies[r] (exactly those, however many),
// and every write with its echo.
class ScriptedPort : public SerialPort {
 public:
  explicit ScriptedPort(std::map<std::uint16_t, std::vector<std::uint8_t>>& replies) : replies_(replies) {}
  OpenOutcome Open(const SerialLineSettings&) override {
    open_ = true;
    return OpenOutcome::Ok;
  }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  ReadOutcome ReadByte(std::uint8_t& byte) override {
    if (pending_.empty()) return ReadOutcome::Nothing;
    byte = pending_.front();
    pending_.erase(pending_.begin());
    return ReadOutcome::Byte;
  }
  bool WaitReadable(std::chrono::steady_clock::time_point) override { return true; }
  SerialFailure LastFailure() const override { return {}; }
  bool Write(const std::uint8_t* data, std::size_t length) override {
    if (length < 8) return true;
    std::vector<std::uint8_t> reply(data, data + 2);
    if (data[1] == 3) {
      const std::vector<std::uint8_t>& bytes = replies_[static_cast<std::uint16_t>(data[2] << 8 | data[3])];
      reply.push_back(static_cast<std::uint8_t>(bytes.size()));
      reply.insert(reply.end(), bytes.begin(), bytes.end());
    } else {
      reply.insert(reply.end(), data + 2, data + 6);
    }
    const std::uint16_t crc = Crc16Modbus(reply.data(), reply.size());
    reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    pending_.insert(pending_.end(), reply.begin(), reply.end());
    return true;
  }

 private:
  std::map<std::uint16_t, std::vector<std::uint8_t>>& replies_;
  std::vector<std::uint8_t> pending_;
  bool open_ = false;
};

struct ScriptedMeter {
  ScriptedMeter() : link(log, std::make_unique<ScriptedPort>(replies)), ops(link, images, PinnedTime) {
    line = QuietFastLink(log);
  }

  std::map<std::uint16_t, std::vector<std::uint8_t>> replies;
  OperationLog log;
  ModbusLink link;
  BlockImages images;
  MeterOperations ops;
  LinkSettings line;
};

}  // namespace velmo::testing
