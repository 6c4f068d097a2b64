#pragma once
// The POSIX serial backend's own parts, for the backend's files and its tests: the termios
// port, the device path of a port name, and the port list drawn from a given copy of the
// kernel's tty class folder.
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/PortList.h"
#include "platform/SerialPort.h"
#include "platform/posix/UucpLock.h"

namespace velmo {

// The device path of a port name: a name that starts with "/" is a path already; any other
// name is a device under /dev/ ("ttyUSB0" -> "/dev/ttyUSB0"). Empty when the name is empty or
// would leave /dev/ through a ".." component.
std::string SerialDevicePath(const std::string& name);

// A tty opened exclusively, set to a raw 8-bit line with non-blocking reads; closing puts back
// the settings it had before. A port that another program holds by its UUCP lock file (in
// `lockFolder`) is not opened at all.
class PosixSerialPort : public SerialPort {
 public:
  explicit PosixSerialPort(std::filesystem::path lockFolder = UucpLockFolder)
      : lockFolder_(std::move(lockFolder)) {}
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  OpenOutcome Open(const SerialLineSettings& settings) override;
  bool IsOpen() const override { return fd_ >= 0; }
  bool DeviceReplaced() const override;
  void Close() override;

  ReadOutcome ReadByte(std::uint8_t& byte) override;
  bool WaitReadable(std::chrono::steady_clock::time_point until) override;
  bool Write(const std::uint8_t* data, std::size_t length) override;
  WriteProgress WaitWritten(std::chrono::steady_clock::time_point until) override;
  void AbandonWrite() override;
  SerialFailure LastFailure() const override { return failure_; }
  OpenProblem LastOpenProblem() const override { return openProblem_; }

 protected:
  // The output speed the driver reports for the open tty after the set-up, in bit/s (-1: it
  // does not say). Tests stand in for a driver that keeps another speed: a pseudo-terminal takes any.
  virtual long DriverSpeed(int fd) const;

 private:
  bool Fail(int error, bool vanished);
  bool SetupLine(const SerialLineSettings& settings);
  // Writes what is left of the last Write until it is all taken or the driver has no room.
  WriteProgress HandOver();

  std::filesystem::path lockFolder_;
  UucpLock lock_;
  int fd_ = -1;
  // The device path the open port was opened by, and the device node it holds: a node of the
  // same path that is another one (or none) is a device replaced under the port's name. Empty
  // when the system did not say which node the descriptor holds: nothing is compared then.
  std::string path_;
  dev_t heldNodeDevice_ = 0;
  ino_t heldNode_ = 0;
  dev_t heldDevice_ = 0;
  termios saved_{};  // the line as it was before Open
  bool savedValid_ = false;
  SerialFailure failure_;
  OpenProblem openProblem_;
  std::vector<std::uint8_t> unwritten_;  // what the last Write could not hand over yet
  // What the last read brought and ReadByte has not handed out yet: input_[head_, tail_).
  std::array<std::uint8_t, 512> input_{};
  std::size_t head_ = 0, tail_ = 0;
};

// The port list drawn from another copy of the kernel's tty class folder (tests).
std::vector<std::string> GetComPortsFrom(const std::filesystem::path& ttyClassFolder);
// Whether the tty `name` ("ttyS3") of that folder is a legacy UART slot the kernel keeps with no
// UART found (its port type 0): its device node opens, but it cannot carry a byte.
bool EmptyUartSlot(const std::filesystem::path& ttyClassFolder, const std::string& name);
// PortIsPresent against another copy of the tty class folder (tests).
bool PortIsPresentIn(const std::filesystem::path& ttyClassFolder, const std::string& name);
// What is behind the tty `name` ("ttyUSB0") by that folder's device links, and the described
// port list drawn from it.
PortAdapter DescribePortFrom(const std::filesystem::path& ttyClassFolder, const std::string& name);
std::vector<PortEntry> DescribeComPortsFrom(const std::filesystem::path& ttyClassFolder);

// The ttys the kernel writes its console to ("ttyS0"), from its active-console attribute (names
// separated by blanks) and the list of /proc/consoles (a name at the start of each line).
std::vector<std::string> ConsoleTtysFrom(const std::filesystem::path& activeFile,
                                         const std::filesystem::path& consolesFile);
// The tty name of a port as the console lists name it: its real path under /dev ("ttyS0",
// "pts/3"); empty when it names no device there.
std::string TtyNameOf(const std::string& port);

}  // namespace velmo
