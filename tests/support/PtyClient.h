#pragma once
// The master's end of a serial line to a simulator's pseudo-terminal: opened raw, as a Modbus
// master opens its port, and driven byte by byte by the test. POSIX only.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/Hex.h"

namespace velmo::testing {

class PtyClient {
 public:
  using Clock = std::chrono::steady_clock;

  // speed: the line rate set on the terminal, as the master's Bxxx constant.
  explicit PtyClient(const std::string& path, speed_t speed = B19200) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, speed);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~PtyClient() { Close(); }
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Send(const Bytes& bytes) {
    if (write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  }

  struct Arrival {
    Bytes bytes;
    Clock::time_point first{}, last{};
    bool hungUp = false;
  };
  // Collects bytes until `length` have come or nothing has come for `quietMs`.
  Arrival Receive(std::size_t length, int quietMs = 300) {
    Arrival a;
    while (a.bytes.size() < length) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, quietMs) <= 0) break;
      std::uint8_t buffer[512];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        a.hungUp = (pfd.revents & POLLHUP) != 0 || n == 0 || errno == EIO;
        break;
      }
      const auto now = Clock::now();
      if (a.bytes.empty()) a.first = now;
      a.last = now;
      a.bytes.insert(a.bytes.end(), buffer, buffer + n);
    }
    return a;
  }
  // A request and the reply that is expected to be `length` bytes long (0: none expected).
  std::string Exchange(const Bytes& request, std::size_t length = 512, int quietMs = 300) {
    Send(request);
    return ToHex(Receive(length == 0 ? 512 : length, quietMs).bytes);
  }

 private:
  int fd_ = -1;
};

}  // namespace velmo::testing
