// What the link's waits cost: processor time against wall time for a meter that stays silent
// and for a run of reads against velmo-meter-sim, and how closely the first-byte time-out is
// held. Prints figures; it is not a test and fails nothing.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/OperationLog.h"
#include "modbus/ModbusLink.h"
#include "tests/support/SimProcess.h"

namespace velmo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::SimProcess;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Processor time of this process and of the simulator, against the wall clock.
class Meter {
 public:
  explicit Meter(const SimProcess& sim) : sim_(sim) {
    cpu_ = ProcessCpuSeconds();
    simTicks_ = sim_.CpuTicks();
    wall_ = Clock::now();
  }
  void Print(const char* what, int transactions) const {
    const double wall = std::chrono::duration<double>(Clock::now() - wall_).count();
    const double cpu = ProcessCpuSeconds() - cpu_;
    const double simCpu =
        static_cast<double>(sim_.CpuTicks() - simTicks_) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("%-48s wall %8.1f ms  cpu %7.2f ms (%5.2f %% of wall)  sim cpu %6.1f ms", what, wall * 1e3,
                cpu * 1e3, 100.0 * cpu / wall, simCpu * 1e3);
    if (transactions > 0) std::printf("  %6.2f ms/transaction", wall * 1e3 / transactions);
    std::printf("\n");
  }

 private:
  const SimProcess& sim_;
  double cpu_ = 0;
  long simTicks_ = 0;
  Clock::time_point wall_;
};

std::unique_ptr<ModbusLink> MakeLink(OperationLog& log, long& pumps) {
  auto link = std::make_unique<ModbusLink>(log);
  link->ProcessMessages = [&pumps] { ++pumps; };
  return link;
}

LinkSettings LineTo(const std::string& port) {
  LinkSettings line;
  line.line.portName = port;
  line.line.baudRate = 19200;
  line.address = 1;
  return line;
}

void SilentMeter(OperationLog& log) {
  SimProcess sim({"--silent"});
  if (sim.Path().empty()) {
    std::printf("velmo-meter-sim did not start\n");
    return;
  }
  long pumps = 0;
  auto link = MakeLink(log, pumps);
  LinkSettings line = LineTo(sim.Path());
  line.waits.firstByteTimeout = 500;
  line.waits.attemptCount = 2;
  line.waits.linkPauses = 0;
  if (link->OpenLink(line.line) != 0) {
    std::printf("cannot open %s\n", sim.Path().c_str());
    return;
  }

  // One attempt of a read to the silent meter, several times: how far past the request's line
  // time (8 bytes at 19200 baud) and the 500 ms first-byte time-out does it end?
  std::vector<double> overshoot;
  line.waits.attemptCount = 1;
  const double lineMs = 8 * 10 * 1000.0 / 19200;
  std::uint8_t reply[2];
  for (int i = 0; i < 10; ++i) {
    std::uint16_t count = 1;
    const auto start = Clock::now();
    const ResultCode result = link->ReadRegs(line, 1800, count, reply, sizeof reply);
    overshoot.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() - 500.0 -
                        lineMs);
    if (result != -1) std::printf("the read gave %d, expected -1\n", result.Number());
  }
  line.waits.attemptCount = 2;
  std::printf(
      "first-byte time-out 500 ms, 10 waits: overshoot min %.2f ms, max %.2f ms (goal: within 5 ms)\n",
      *std::min_element(overshoot.begin(), overshoot.end()),
      *std::max_element(overshoot.begin(), overshoot.end()));

  std::uint8_t buffer[2];
  for (int pauses : {0, 1}) {
    line.waits.linkPauses = pauses;
    pumps = 0;
    Meter meter(sim);
    std::uint16_t count = 1;
    const ResultCode result = link->ReadRegs(line, 1800, count, buffer, sizeof buffer);
    char what[96];
    std::snprintf(what, sizeof what, "silent meter, 2 attempts, LinkPauses %d (-> %d)", pauses,
                  result.Number());
    meter.Print(what, 0);
    std::printf("%-48s window message passes: %ld\n", "", pumps);
  }
}

void Reads(OperationLog& log) {
  SimProcess sim({});
  if (sim.Path().empty()) {
    std::printf("velmo-meter-sim did not start\n");
    return;
  }
  long pumps = 0;
  auto link = MakeLink(log, pumps);
  LinkSettings line = LineTo(sim.Path());
  std::uint8_t buffer[2];
  for (int pauses : {0, 1}) {
    line.waits.linkPauses = pauses;
    int failures = 0;
    Meter meter(sim);
    for (int i = 0; i < 100; ++i) {
      std::uint16_t count = 1;
      if (link->ReadRegs(line, 1800, count, buffer, sizeof buffer) != 0) ++failures;
    }
    char what[96];
    std::snprintf(what, sizeof what, "100 reads of 1800, LinkPauses %d (%d failed)", pauses, failures);
    meter.Print(what, 100);
  }
}

// With the line's timing emulated, how much does the link add to the wire time itself?
void ReadsAtWireSpeed(OperationLog& log) {
  constexpr int baud = 9600;
  SimProcess sim({"--speed", std::to_string(baud), "--wire-baud", std::to_string(baud)});
  if (sim.Path().empty()) return;
  long pumps = 0;
  auto link = MakeLink(log, pumps);
  LinkSettings line = LineTo(sim.Path());
  line.line.baudRate = baud;
  line.waits.linkPauses = 0;
  std::uint8_t buffer[2];
  Meter meter(sim);
  for (int i = 0; i < 100; ++i) {
    std::uint16_t count = 1;
    link->ReadRegs(line, 1800, count, buffer, sizeof buffer);
  }
  meter.Print("100 reads, sim --wire-baud 9600, LinkPauses 0", 100);
  // 8 request bytes and 7 reply bytes, 10 bits each.
  std::printf("%-48s line floor %.1f ms\n", "", 100 * 15 * 10 * 1000.0 / baud);
}

}  // namespace
}  // namespace velmo

int main() {
  velmo::OperationLog log;
  log.LogToFile = false;
  velmo::SilentMeter(log);
  velmo::Reads(log);
  velmo::ReadsAtWireSpeed(log);
  return 0;
}
