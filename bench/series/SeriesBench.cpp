// velmo-bench-series [--meters N] [--document FILE] [--baud B]
//
// One velmoconf configures N virtual meters on N pseudo-terminals at once (one --port each),
// against the same program configuring one of them alone. Each simulator answers after the wire
// time of request and reply at B baud, so both take the time a real line would. Printed: the
// wall time of each, their ratio (the goal: at most 1.05 for 8 meters) and the processor time
// velmoconf used (the simulators' is not counted), which should stay near zero: the link waits
// in poll, it does not spin.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmo::testing;
using Clock = std::chrono::steady_clock;

struct Timing {
  double wall = 0, cpu = 0;
  int exit = -1;
};

// Runs velmoconf to its end, its output thrown away; wall time and its own processor time.
Timing Measure(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  const pid_t pid = SpawnChild(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  Timing t;
  if (pid <= 0) return t;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  t.wall = std::chrono::duration<double>(Clock::now() - start).count();
  t.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
          usage.ru_stime.tv_usec / 1e6;
  t.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int meters = 8;
  std::string document = SourcePath("examples/substation.json");
  std::string baud = "19200";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--meters")
      meters = std::atoi(argv[i + 1]);
    else if (option == "--document")
      document = argv[i + 1];
    else if (option == "--baud")
      baud = argv[i + 1];
    else {
      std::cerr << "usage: velmo-bench-series [--meters N] [--document FILE] [--baud B]\n";
      return 64;
    }
  }
  if (meters < 1) meters = 1;
  TempDir dir;
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (int i = 0; i < meters; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "B%07d", i + 1);
    sims.push_back(
        std::make_unique<SimProcess>(std::vector<std::string>{"--serial", serial, "--wire-baud", baud}));
    if (sims.back()->Path().empty()) {
      std::cerr << "the simulator did not start\n";
      return 1;
    }
  }
  const std::vector<std::string> common = {BinPath("velmoconf"),   "run", "--speed", "19200", "--log-dir",
                                           (dir / "logs").string()};
  std::vector<std::string> one = common;
  one.insert(one.end(), {"--port", sims[0]->Path(), document});
  std::vector<std::string> all = common;
  for (const auto& sim : sims) all.insert(all.end(), {"--port", sim->Path()});
  all.push_back(document);

  const Timing single = Measure(one);
  const Timing batch = Measure(all);
  std::printf("document: %s, line: %s baud (simulated), meters: %d\n", document.c_str(), baud.c_str(),
              meters);
  std::printf("one meter:        %7.2f s wall, %6.3f s processor (%.2f%% of wall), exit %d\n", single.wall,
              single.cpu, 100 * single.cpu / single.wall, single.exit);
  std::printf("%2d meters at once: %7.2f s wall, %6.3f s processor (%.2f%% of wall), exit %d\n", meters,
              batch.wall, batch.cpu, 100 * batch.cpu / batch.wall, batch.exit);
  std::printf("ratio: %.3f (goal for 8 meters: at most 1.05)\n", batch.wall / single.wall);
  return single.exit == 0 && batch.exit == 0 ? 0 : 1;
}
