// velmo-bench-find [--sweep-wait-ms N]
//
// The meter search against velmo-meter-sim, which hears only its own speed and answers after
// the wire time of request and reply (--wire-baud). The floor of a search is, for each probe,
// the request's wire time plus the reply's when one came or the whole scan wait when none did,
// plus the wire time of the two further reads of a meter found; the search cannot be faster.
// Printed for a meter at each speed of the default list (default wait), a silent line (default
// wait; the goal is every speed in under 3 s), and a sweep of addresses 1-247 with the meter at
// 247: at 19200 with the given wait and with the wait fitted to the speed (as the window sweeps),
// and at 2400 fitted. Goal: within 10 % of the floor. Figures only; nothing here fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/OperationLog.h"
#include "finder/MeterFinder.h"
#include "modbus/ModbusLink.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmo;
using Clock = std::chrono::steady_clock;

struct Figures {
  double seconds = 0, floor = 0;
  std::size_t probes = 0, meters = 0;
};

Figures Measure(const std::vector<std::string>& simOptions, SearchPlan plan, bool silentFloor) {
  testing::SimProcess sim(simOptions);
  if (sim.Path().empty()) {
    std::fprintf(stderr, "velmo-meter-sim did not start\n");
    std::exit(1);
  }
  testing::TempDir dir;
  OperationLog log;
  log.SetLogFolder(dir.Path());
  ModbusLink link(log);
  MeterFinder finder(log, link);
  plan.ports = {sim.Path()};
  const auto start = Clock::now();
  finder.Search(plan);
  Figures f;
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.floor =
      std::chrono::duration<double>(silentFloor ? SilentSearchFloor(plan) : SearchFloor(finder.Record()))
          .count();
  f.probes = finder.Record().probes.size();
  f.meters = finder.Record().meters.size();
  return f;
}

void Print(const std::string& what, const Figures& f) {
  std::printf("%-34s %3zu probes %zu found  %8.3f s  floor %8.3f s  x%.4f\n", what.c_str(), f.probes,
              f.meters, f.seconds, f.floor, f.floor > 0 ? f.seconds / f.floor : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int sweepWait = 50;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--sweep-wait-ms") == 0) sweepWait = std::atoi(argv[i + 1]);
  std::printf("scan wait %d ms (default), speeds in the order tried:", DefaultScanWaitMs);
  for (std::int32_t s : DefaultSearchSpeeds) std::printf(" %d", s);
  std::printf("\n");

  for (std::int32_t speed : DefaultSearchSpeeds) {
    const std::string baud = std::to_string(speed);
    SearchPlan plan;
    Print("meter at " + baud, Measure({"--speed", baud, "--wire-baud", baud}, plan, false));
  }

  {
    SearchPlan plan;
    const Figures f = Measure({"--silent"}, plan, true);
    Print("silent line, every speed", f);
    std::printf("%-34s goal: under 3 s: %s\n", "", f.seconds < 3.0 ? "met" : "NOT met");
  }

  {
    SearchPlan plan;
    plan.speeds = {19200};
    plan.addresses.clear();
    for (int a = 1; a <= 247; ++a) plan.addresses.push_back(a);
    plan.scanWaitMs = sweepWait;
    Print("sweep 1-247 at 19200, wait " + std::to_string(sweepWait) + " ms",
          Measure({"--address", "247", "--wire-baud", "19200"}, plan, false));
    // The window's sweep: each speed waits what it needs (50 ms at 19200).
    plan.scanWaitFitted = true;
    Print("sweep 1-247 at 19200, fitted wait",
          Measure({"--address", "247", "--wire-baud", "19200"}, plan, false));
    // A slow line: the fitted wait must still hear a meter that answers after the wire time.
    plan.speeds = {2400};
    Print("sweep 1-247 at 2400, fitted wait",
          Measure({"--address", "247", "--speed", "2400", "--wire-baud", "2400"}, plan, false));
  }
  return 0;
}
