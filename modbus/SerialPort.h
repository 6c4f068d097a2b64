#pragma once
// The serial port as the Modbus layer sees it. The POSIX backend (termios) and, later, a Win32
// backend implement it; tests may implement it too. Nothing above this interface touches a
// file descriptor or a handle.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmo {

struct SerialLineSettings {
  std::int32_t baudRate = 0;
  std::uint8_t parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  bool dtr = true;
};

class SerialPort {
 public:
  enum class OpenOutcome { Ok, OpenFailed, SetupFailed };
  enum class ReadOutcome { Byte, Nothing, Failed };

  virtual ~SerialPort() = default;

  // Opens the named port exclusively and sets up the raw 8-bit line. On failure the port is
  // left closed.
  virtual OpenOutcome Open(const std::string& name, const SerialLineSettings& settings) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;

  // Reads one byte without waiting.
  virtual ReadOutcome ReadByte(std::uint8_t& byte) = 0;
  // Waits at most timeoutMs for input to become readable (or for the port to fail); returns at
  // once when input is already there.
  virtual void WaitReadable(int timeoutMs) = 0;
  // Writes the whole buffer; 0 on success, otherwise the OS error number.
  virtual int Write(const std::uint8_t* data, std::size_t length) = 0;
};

// The backend of this platform.
std::unique_ptr<SerialPort> MakeSystemSerialPort();

}  // namespace velmo
