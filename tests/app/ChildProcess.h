#pragma once
// Programs of the build as child processes of a test: velmoconf with its output captured, and
// velmo-meter-sim serving a pseudo-terminal until it is told to stop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/TestSupport.h"
#include "tests/support/ChildProcess.h"

extern char** environ;

namespace velmo::testing {

inline std::string BinPath(const std::string& program) { return std::string(VELMO_BIN_DIR) + "/" + program; }

// Exit status, 128 + signal for a killed child, -1 when it has not ended within the time (it is
// then killed).
inline int WaitChild(pid_t pid, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(5000);
  }
}

inline pid_t SpawnChild(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) pid = -1;
  return pid;
}

struct ChildResult {
  int exit = -1;
  std::string out, err;
};

// Runs a program to its end with stdout and stderr in files of `dir`.
inline ChildResult RunChild(const std::vector<std::string>& argv, const TempDir& dir,
                            int timeoutMs = 120000) {
  const std::filesystem::path out = dir / "child.out", err = dir / "child.err";
  ChildResult result;
  result.exit = RunProgram(argv, out, err, timeoutMs);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

// velmo-meter-sim on a pseudo-terminal; Stop() ends it as an operator would (SIGTERM), which
// also writes its dump.
class SimChild {
 public:
  explicit SimChild(std::vector<std::string> options) {
    options.insert(options.begin(), BinPath("velmo-meter-sim"));
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_ = SpawnChild(options, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    // The first line is the terminal's path.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      pollfd pfd{out_, POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) continue;
      if (read(out_, &c, 1) != 1 || c == '\n') break;
      path_ += c;
    }
  }
  ~SimChild() {
    Stop();
    if (out_ >= 0) close(out_);
  }
  SimChild(const SimChild&) = delete;
  SimChild& operator=(const SimChild&) = delete;

  const std::string& Path() const { return path_; }

  int Stop() {
    if (pid_ <= 0) return exit_;
    kill(pid_, SIGTERM);
    exit_ = WaitChild(pid_, 10000);
    pid_ = -1;
    return exit_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int exit_ = -1;
  std::string path_;
};

}  // namespace velmo::testing
