#pragma once
// A virtual meter: answers Modbus RTU requests as the meter does (function 3 on 1800, 1801 and
// 257; function 16 on exactly the blocks of the register map) and keeps what was written. The
// simulator serves it on a pseudo-terminal; tests and `velmoconf plan` use it in memory through
// InMemorySerialPort.
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "meter/RegisterMap.h"
#include "platform/SerialPort.h"

namespace velmo {

struct VirtualMeterProfile {
  std::uint16_t type = 307;
  bool typeRegister = true;  // false: exception 2 on register 1800
  std::uint8_t versionMajor = 2, versionMinor = 1;
  std::string serial = "12345678";  // 8 bytes; the serial block reply is byte 0 then these
  std::uint8_t address = 1;
  std::map<std::uint16_t, std::uint8_t> refuse;  // register -> exception code for writes to it

  // Faults on the wire. "Requests" are frames with a good CRC for this meter's address, counted
  // from the first one the meter sees.
  bool silent = false;       // never answers
  unsigned silentFirst = 0;  // no reply to the first N requests
  unsigned badCrc = 0;       // the first N replies go out with a corrupted CRC
  unsigned ffPreamble = 0;   // 0xFF bytes sent before each reply
};

// One block of the register map: written whole, with exactly this register count.
using MeterBlock = RegisterBlock;

// Every block the meter accepts a write of (function 16): those of the register map that a run
// writes, in the run's order.
const std::vector<MeterBlock>& WritableBlocks();

class VirtualMeter {
 public:
  struct Request {
    std::uint8_t function = 0;
    std::uint16_t reg = 0;
    std::uint16_t count = 0;
    std::vector<std::uint8_t> data;   // written data bytes (function 16)
    std::vector<std::uint8_t> reply;  // the reply frame sent, empty when none
    std::vector<std::uint8_t> frame;  // the request exactly as received
    std::uint8_t address = 0;
    bool crcOk = false;
  };

  explicit VirtualMeter(VirtualMeterProfile profile = {});

  // One whole request frame (CRC included) in, the reply frame out; empty: no reply (bad CRC,
  // another address).
  std::vector<std::uint8_t> Handle(const std::vector<std::uint8_t>& request);

  // The last data written to each block, by first register.
  const std::map<std::uint16_t, std::vector<std::uint8_t>>& Blocks() const { return blocks_; }
  const std::vector<Request>& Requests() const { return requests_; }
  VirtualMeterProfile& Profile() { return profile_; }

  // Requests addressed to this meter with a good CRC, answered or not.
  unsigned RequestCount() const { return requestCount_; }
  // A long-running simulator records requests elsewhere and need not keep them all.
  void ClearRequests() { requests_.clear(); }

 private:
  VirtualMeterProfile profile_;
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks_;
  std::vector<Request> requests_;
  unsigned requestCount_ = 0;
  unsigned repliesSent_ = 0;
};

// A serial port with a VirtualMeter behind it, in memory: each Write is taken as one request
// frame and its reply becomes readable at once. Open succeeds for any name.
class InMemorySerialPort : public SerialPort {
 public:
  explicit InMemorySerialPort(VirtualMeter& meter) : meter_(meter) {}
  OpenOutcome Open(const SerialLineSettings& settings) override;
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  ReadOutcome ReadByte(std::uint8_t& byte) override;
  bool WaitReadable(std::chrono::steady_clock::time_point until) override;
  bool Write(const std::uint8_t* data, std::size_t length) override;
  SerialFailure LastFailure() const override { return {open_ ? 0 : EBADF, false}; }

  int OpenCount() const { return openCount_; }

 private:
  VirtualMeter& meter_;
  bool open_ = false;
  int openCount_ = 0;
  std::vector<std::uint8_t> pending_;
  std::size_t readPos_ = 0;
};

}  // namespace velmo
