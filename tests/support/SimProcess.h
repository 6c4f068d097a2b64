#pragma once
// velmo-meter-sim as a child process of a test or a benchmark, serving a pseudo-terminal until it
// is told to stop. POSIX only, as the simulator.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

namespace velmo::testing {

class SimProcess {
 public:
  // The simulator's options; the program is the build's own unless another is named.
  explicit SimProcess(std::vector<std::string> options, std::string program = BinPath("velmo-meter-sim")) {
    options.insert(options.begin(), std::move(program));
    pid_ = SpawnWithPipe(options, stdout_);
    // The first line it prints is the terminal's path.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      pollfd pfd{stdout_, POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) continue;
      if (read(stdout_, &c, 1) != 1 || c == '\n') break;
      path_ += c;
    }
  }
  // Ended as an operator ends it (SIGTERM, which also writes its dump) if it still runs.
  ~SimProcess() {
    Stop();
    if (stdout_ >= 0) close(stdout_);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Empty when it did not start.
  const std::string& Path() const { return path_; }
  pid_t Pid() const { return pid_; }

  // Sends the signal and returns the exit status (-1: it had to be killed after 10 s). Once it
  // has ended, the status it ended with.
  int Stop(int signal = SIGTERM) {
    if (pid_ > 0 && exit_ == -1) exit_ = EndChild(pid_, signal);
    return exit_;
  }
  // The exit status once it has ended by itself, -1 while it still runs after timeoutMs.
  int Wait(int timeoutMs) {
    if (pid_ > 0 && exit_ == -1) exit_ = WaitChild(pid_, timeoutMs, OnTimeout::Leave);
    return exit_;
  }

  // Processor time used so far, in clock ticks (sysconf(_SC_CLK_TCK) a second); -1 when unknown.
  long CpuTicks() const {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!f) return -1;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const std::string stat(text, n);
    // Fields after the command name, which is in parentheses: utime is field 14, stime 15.
    const std::size_t pos = stat.rfind(')');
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
  int exit_ = -1;
  std::string path_;
};

}  // namespace velmo::testing
