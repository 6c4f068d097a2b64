#pragma once
// Programs as child processes of a test (POSIX: the programs that need them, the simulator and
// the pseudo-terminals, exist there only). Exit statuses read as a shell reads them: the code,
// or 128 + the signal of a child that was killed.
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

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace velmo::testing {

// -1 when it could not be started.
inline pid_t SpawnChild(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) pid = -1;
  return pid;
}

enum class OnTimeout { Kill, Leave };

// The child's exit status once it has ended, or -1 when it still runs after timeoutMs (0: just
// look); it is then killed and reaped, unless the caller means to look again (Leave).
inline int WaitChild(pid_t pid, int timeoutMs, OnTimeout onTimeout = OnTimeout::Kill) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() >= end) break;
    usleep(5000);
  }
  if (onTimeout == OnTimeout::Kill) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return -1;
}

// Sends the signal and waits for the end; a child still running after timeoutMs is killed (and
// -1 returned), so that no test leaves one behind.
inline int EndChild(pid_t pid, int signal = SIGTERM, int timeoutMs = 10000) {
  kill(pid, signal);
  return WaitChild(pid, timeoutMs);
}

// Runs a program with its standard output (and error, if asked) on a pipe, whose reading end is
// put in stdoutFd for the caller to read and close.
inline pid_t SpawnWithPipe(const std::vector<std::string>& argv, int& stdoutFd, bool withStderr = false) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (withStderr) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const pid_t pid = SpawnChild(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  stdoutFd = fds[0];
  return pid;
}

// Everything the descriptor gives until end of file or the time-out.
inline std::string ReadAll(int fd, int timeoutMs) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd pfd{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Starts a program with no input and its standard output and error in files, and leaves it
// running; -1 when it could not be started. closedFd (1 or 2): that descriptor is closed instead,
// as a service or a shell's 2>&- may start a program.
inline pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& outFile,
                          const std::filesystem::path& errFile, int closedFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (closedFd >= 0) posix_spawn_file_actions_addclose(&actions, closedFd);
  const pid_t pid = SpawnChild(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a program to its end with no input and its standard output and error in files; -1 when
// it could not be started or had not ended within the time (it is then killed).
inline int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& outFile,
                      const std::filesystem::path& errFile, int timeoutMs = 120000) {
  const pid_t pid = StartProgram(argv, outFile, errFile);
  return pid > 0 ? WaitChild(pid, timeoutMs) : -1;
}

struct ChildResult {
  int exit = -1;
  std::string out, err;
};

// RunProgram with what it printed, through files of `dir`.
inline ChildResult RunChild(const std::vector<std::string>& argv, const TempDir& dir,
                            int timeoutMs = 120000) {
  const std::filesystem::path out = dir / "child.out", err = dir / "child.err";
  ChildResult result;
  result.exit = RunProgram(argv, out, err, timeoutMs);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

// StartProgram with what it prints in the files RunChild reads: child.out and child.err of `dir`.
inline pid_t StartChild(const std::vector<std::string>& argv, const TempDir& dir, int closedFd = -1) {
  return StartProgram(argv, dir / "child.out", dir / "child.err", closedFd);
}

// A helper program running beside a test (a pseudo-terminal pair, an independent Modbus peer),
// its standard output and error in one file; ended with SIGTERM and reaped with the object.
class BackgroundChild {
 public:
  BackgroundChild(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_ = SpawnChild(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~BackgroundChild() {
    if (pid_ > 0) EndChild(pid_);
  }
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace velmo::testing
