#pragma once
// velmo-meter-sim as a child process of a test, and the client side of its pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Hex.h"

extern char** environ;

namespace velmo::testing {

using Clock = std::chrono::steady_clock;

inline Bytes ReadRequest(std::uint8_t address, std::uint16_t reg) {
  return WithCrc({address, 3, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg), 0, 1});
}

inline Bytes WriteRequest(std::uint8_t address, std::uint16_t reg, const Bytes& data) {
  const auto count = static_cast<std::uint8_t>(data.size() / 2);
  Bytes frame = {address, 16,    static_cast<std::uint8_t>(reg >> 8),   static_cast<std::uint8_t>(reg),
                 0,       count, static_cast<std::uint8_t>(data.size())};
  frame.insert(frame.end(), data.begin(), data.end());
  return WithCrc(frame);
}

// A fresh folder per test: ctest runs tests side by side.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmo-sim-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string SimPath() { return std::string(VELMO_BIN_DIR) + "/velmo-meter-sim"; }

// Runs a program with stdout (and stderr too, if asked) on a pipe; the caller reads it.
inline pid_t Spawn(const std::vector<std::string>& argv, int& stdoutFd, bool withStderr = false) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (withStderr) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  stdoutFd = fds[0];
  return pid;
}

// Everything the fd gives until end of file or the time-out.
inline std::string ReadAll(int fd, int timeoutMs) {
  std::string out;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  while (Clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Exit status of a child, or -1 if it has not ended within the time.
inline int WaitExit(pid_t pid, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() >= end) return -1;
    usleep(5000);
  }
}

class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> options) {
    options.insert(options.begin(), SimPath());
    pid_ = Spawn(options, stdout_);
    if (pid_ <= 0) return;
    // The first line is the device path.
    const auto end = Clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (Clock::now() < end) {
      pollfd pfd{stdout_, POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) continue;
      if (read(stdout_, &c, 1) != 1 || c == '\n') break;
      path_ += c;
    }
  }
  ~SimProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& Path() const { return path_; }
  pid_t Pid() const { return pid_; }

  // Sends the signal and returns the exit status (-1: still running after 10 s).
  int Stop(int signal = SIGTERM) {
    kill(pid_, signal);
    return Wait(10000);
  }
  int Wait(int timeoutMs) {
    const int status = WaitExit(pid_, timeoutMs);
    exited_ = status != -1;
    return status;
  }

  // Processor time used so far, in clock ticks.
  long CpuTicks() const {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!f) return -1;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::string stat(text, n);
    // Fields after the command name, which is in parentheses: state is field 3, utime 14, stime 15.
    std::size_t pos = stat.rfind(')');
    if (pos == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = pos + 2; i < stat.size(); ++i) {
      if (stat[i] == ' ') {
        fields.push_back(field);
        field.clear();
      } else {
        field += stat[i];
      }
    }
    if (fields.size() < 13) return -1;
    return std::stol(fields[11]) + std::stol(fields[12]);
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool exited_ = false;
  std::string path_;
};

// The client side of the pseudo-terminal, raw, as a Modbus master opens its port.
class Client {
 public:
  explicit Client(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B19200);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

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
