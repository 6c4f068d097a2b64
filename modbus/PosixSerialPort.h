#pragma once
// The termios backend of SerialPort: a tty opened exclusively, set to a raw 8-bit line with
// non-blocking reads.
#include <string>

#include "modbus/SerialPort.h"

namespace velmo {

// The device path of a port name: a name that starts with "/" is a path already; any other
// name is a device under /dev/ ("ttyUSB0" -> "/dev/ttyUSB0"). Empty when the name is empty or
// would leave /dev/ through a ".." component.
std::string SerialDevicePath(const std::string& name);

class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort() = default;
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  OpenOutcome Open(const std::string& name, const SerialLineSettings& settings) override;
  bool IsOpen() const override { return fd_ >= 0; }
  void Close() override;

  ReadOutcome ReadByte(std::uint8_t& byte) override;
  void WaitReadable(int timeoutMs) override;
  int Write(const std::uint8_t* data, std::size_t length) override;

 private:
  int fd_ = -1;
  // Microseconds one character takes on the line as set up (start, 8 data, parity, stop bits).
  long long characterMicros_ = 0;
};

// Sets a rate that has no Bxxx constant through the kernel's termios2 interface (BOTHER). Kept
// in its own file: <asm/termbits.h> cannot share a translation unit with <termios.h>.
bool SetCustomBaudRate(int fd, int baudRate);

}  // namespace velmo
