#pragma once
// The serial port as the Modbus link sees it. Each operating system has its backend in
// platform/<system>/SerialPort.cpp; tests and the in-memory meter implement it too. Nothing
// above this interface touches a file descriptor or a handle.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmo {

// Everything the operator and the system choose about the line, as one value: two values that
// compare equal open the same port the same way.
struct SerialLineSettings {
  std::string portName;
  std::int32_t baudRate = 0;
  std::uint8_t parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  bool dtr = true;

  bool operator==(const SerialLineSettings&) const = default;
};

// Microseconds `bytes` characters take on a line of these settings, rounded up: a start bit, 8
// data bits, the parity bit when there is one and a stop bit each. 0 for a speed of 0 or less.
inline long long LineMicros(const SerialLineSettings& line, std::size_t bytes) {
  if (line.baudRate <= 0) return 0;
  const long long bits = 1 + 8 + (line.parity != 0 ? 1 : 0) + 1;
  return (bits * 1000000 * static_cast<long long>(bytes) + line.baudRate - 1) / line.baudRate;
}

// Why a read or a write failed.
struct SerialFailure {
  int systemError = 0;        // the system's error number (errno, GetLastError); 0 when it gave none
  bool portVanished = false;  // the device is gone (hang-up, unplugged adapter): only a new opening helps
};

// Why a port could not be opened, as far as the system tells: for the operator, beside the
// described "ошибка открытия" / "ошибка настройки".
struct OpenProblem {
  enum class Kind {
    None,          // opened, or nothing known
    Busy,          // another program holds it
    Missing,       // no such device (an unplugged adapter, a mistyped name)
    NoPermission,  // the user may not open it
    SpeedRefused,  // opened, but the driver would not take the speed or the line settings
    NoDevice,      // the system has the port's name but no hardware behind it (an empty UART slot)
    Other,         // the system's error number says what
  };
  Kind kind = Kind::None;
  int systemError = 0;
  std::string group;             // NoPermission on Linux: the group that owns the device, when known
  long holder = 0;               // Busy: the process that holds the port by its lock file, when known
  std::int64_t driverSpeed = 0;  // SpeedRefused: the speed the driver kept instead, when it said
};

// Whether a driver that reports `reported` bit/s after being asked for `asked` has taken the
// speed: a UART's divisor rounds a rate by a few per cent at most, while a driver that cannot
// take a rate at all keeps another one (the one before, or 9600) and reports success all the same.
inline bool DriverTookSpeed(std::int64_t asked, std::int64_t reported) {
  const std::int64_t off = reported > asked ? reported - asked : asked - reported;
  return asked > 0 && reported > 0 && off * 100 <= asked * 3;
}

class SerialPort {
 public:
  enum class OpenOutcome { Ok, OpenFailed, SetupFailed };
  enum class ReadOutcome { Byte, Nothing, Failed };

  virtual ~SerialPort() = default;

  // Opens the named port exclusively and sets up the raw 8-bit line. On failure the port is
  // left closed. Opening an open port closes it first.
  virtual OpenOutcome Open(const SerialLineSettings& settings) = 0;
  // Why the last Open failed; None after one that succeeded (and where the backend cannot tell).
  virtual OpenProblem LastOpenProblem() const { return {}; }
  virtual bool IsOpen() const = 0;
  // Whether the port's name no longer leads to the device this open port holds: the adapter was
  // pulled out, or pulled out and plugged in again under the same name. Talking on over the old
  // hold goes nowhere; only a new opening reaches the device. Asked before every use of a port
  // kept open, so it must be cheap. False on a closed port and where the backend cannot tell.
  virtual bool DeviceReplaced() const { return false; }
  // Puts back the line settings the port had before Open and releases the exclusive hold.
  // Does nothing on a closed port.
  virtual void Close() = 0;

  // Reads one byte without waiting. After Failed, LastFailure says why.
  virtual ReadOutcome ReadByte(std::uint8_t& byte) = 0;
  // Waits until input is readable, the port fails or the moment `until` has come, whichever is
  // first; returns at once when input is already there or that moment has passed. A moment
  // rather than a length: the caller's schedule does not drift by the time its own work took.
  // False when the wait ended with nothing come (ReadByte would say Nothing, and need not be
  // asked); true when input or a failure is there, or the port cannot tell.
  virtual bool WaitReadable(std::chrono::steady_clock::time_point until) = 0;
  // Starts sending the buffer and returns without waiting: neither for the bytes to leave on
  // the line (the caller knows the line time and waits for it in its own way) nor for room in
  // a driver whose line is held. False on failure, and LastFailure says why. What the driver
  // could not take yet stays with the port until WaitWritten has handed it over or
  // AbandonWrite drops it; the buffer itself may go once Write returns.
  virtual bool Write(const std::uint8_t* data, std::size_t length) = 0;

  enum class WriteProgress { Written, Pending, Failed };
  // Hands over what the last Write left, waiting for room until the moment `until` at most:
  // Written once the driver has all of it, Pending while part of it still waits, Failed (and
  // LastFailure says why). A port whose Write always hands everything over keeps the default.
  virtual WriteProgress WaitWritten(std::chrono::steady_clock::time_point until) {
    (void)until;
    return WriteProgress::Written;
  }
  // Gives up the last Write: what has not left on the line yet (what still waits and what the
  // driver holds) is dropped, so that no cut request goes out when the line moves again.
  virtual void AbandonWrite() {}

  virtual SerialFailure LastFailure() const = 0;
};

// The backend of this platform.
std::unique_ptr<SerialPort> MakeSystemSerialPort();

}  // namespace velmo
