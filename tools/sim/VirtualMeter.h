#pragma once
// A virtual meter: answers Modbus RTU requests as the meter does (function 3 on 1800, 1801 and
// 257; function 16 on exactly the blocks of the register map) and keeps what was written. The
// simulator serves it on a pseudo-terminal; tests and `velmoconf plan` use it in memory through
// InMemorySerialPort.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "modbus/SerialPort.h"

namespace velmo {

struct VirtualMeterProfile {
  std::uint16_t type = 307;
  bool typeRegister = true;         // false: exception 2 on register 1800
  std::uint8_t versionMajor = 2, versionMinor = 1;
  std::string serial = "12345678";  // 8 bytes; the serial block reply is byte 0 then these
  std::uint8_t address = 1;
  std::map<std::uint16_t, std::uint8_t> refuse;  // register -> exception code for writes to it
};

class VirtualMeter {
 public:
  struct Request {
    std::uint8_t function = 0;
    std::uint16_t reg = 0;
    std::uint16_t count = 0;
    std::vector<std::uint8_t> data;   // written data bytes (function 16)
    std::vector<std::uint8_t> reply;  // the reply frame sent, empty when none
  };

  explicit VirtualMeter(VirtualMeterProfile profile = {});

  // One whole request frame (CRC included) in, the reply frame out; empty: no reply (bad CRC,
  // another address).
  std::vector<std::uint8_t> Handle(const std::vector<std::uint8_t>& request);

  // The last data written to each block, by first register.
  const std::map<std::uint16_t, std::vector<std::uint8_t>>& Blocks() const { return blocks_; }
  const std::vector<Request>& Requests() const { return requests_; }
  VirtualMeterProfile& Profile() { return profile_; }

 private:
  VirtualMeterProfile profile_;
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks_;
  std::vector<Request> requests_;
};

// A serial port with a VirtualMeter behind it, in memory: each Write is taken as one request
// frame and its reply becomes readable at once. Open succeeds for any name.
class InMemorySerialPort : public SerialPort {
 public:
  explicit InMemorySerialPort(VirtualMeter& meter) : meter_(meter) {}
  OpenOutcome Open(const std::string& name, const SerialLineSettings& settings) override;
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  ReadOutcome ReadByte(std::uint8_t& byte) override;
  void WaitReadable(int timeoutMs) override;
  int Write(const std::uint8_t* data, std::size_t length) override;

  int OpenCount() const { return openCount_; }

 private:
  VirtualMeter& meter_;
  bool open_ = false;
  int openCount_ = 0;
  std::vector<std::uint8_t> pending_;
  std::size_t readPos_ = 0;
};

}  // namespace velmo
