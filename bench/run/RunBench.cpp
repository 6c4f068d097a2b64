// velmo-bench-run [--runs N] [--document FILE] [--baud B[,B...]]
//
// A whole configuration run against velmo-meter-sim, which answers each request after the wire
// time of request and reply at B baud (10 bits a byte), at every speed of the list (1200, 2400,
// 9600, 19200, 57600 and 115200 unless told). The floor of a run is that wire time plus the
// link's mandatory pauses (100 ms before each send, 50 ms after each good reply); the run cannot
// be faster. Printed for each run: the floor, the wall time and its ratio to the floor, the
// processor time of this process (the simulator's is not counted) against the wall time, and
// the longest interval between two message-processing calls. The whole example at every speed:
// about a minute at 1200 baud, three in all.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "document/Json.h"
#include "run/FrontEnd.h"
#include "run/VelmoSystem.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmo;
using Clock = std::chrono::steady_clock;

// Records the intervals between two calls of ProcessMessages: how long the window would stand
// still at worst, and how often it would stand still longer than the goal of 15 ms (on a loaded
// machine a single late wake-up makes the longest; the count tells a habit from an accident).
class GapWatch : public SilentFrontEnd {
 public:
  void ProcessMessages() override {
    const auto now = Clock::now();
    if (last_ != Clock::time_point{}) {
      const auto gap = now - last_;
      longest_ = std::max(longest_, gap);
      ++gaps_;
      if (gap > std::chrono::milliseconds(15)) ++over15_;
    }
    last_ = now;
  }
  double LongestGapMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }
  long Gaps() const { return gaps_; }
  long GapsOver15() const { return over15_; }

 private:
  Clock::time_point last_{};
  Clock::duration longest_{};
  long gaps_ = 0, over15_ = 0;
  void ShowError(const std::string& message) override { std::cerr << "run failed: " << message << '\n'; }
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Floor {
  int requests = 0;
  long bytes = 0;
  double wire = 0, pauses = 0;
};

// From the simulator's record: every request and its reply.
Floor FloorOf(const std::string& record, int baud) {
  Floor floor;
  std::ifstream in(record);
  std::string line;
  while (std::getline(in, line)) {
    const Json r = Json::parse(line);
    const int function = r.at("function").get<int>();
    const long request = function == 16 ? 9 + 2 * r.at("count").get<long>() : 8;
    const long reply = static_cast<long>(r.at("reply").get<std::string>().size() / 2);
    ++floor.requests;
    floor.bytes += request + reply;
    floor.wire += (request + reply) * 10.0 / baud;
    floor.pauses += 0.100 + (reply > 5 ? 0.050 : 0.0);
  }
  return floor;
}

// "1200,19200" -> {1200, 19200}; nothing that is not a speed.
std::vector<int> SpeedsOf(const std::string& text) {
  std::vector<int> speeds;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const int speed = std::atoi(text.substr(at, comma - at).c_str());
    if (speed > 0) speeds.push_back(speed);
    at = comma + 1;
  }
  return speeds;
}

struct Figures {
  int baud = 0;
  double ratio = 0, cpuShare = 0, longestGap = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 1;
  std::vector<int> speeds{1200, 2400, 9600, 19200, 57600, 115200};
  std::string document = std::string(VELMO_SOURCE_DIR) + "/examples/substation.json";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs")
      runs = std::atoi(argv[i + 1]);
    else if (option == "--document")
      document = argv[i + 1];
    else if (option == "--baud")
      speeds = SpeedsOf(argv[i + 1]);
  }
  const velmo::testing::TempDir folder("velmo-bench-run-");
  const std::string work = folder.Path().string();

  std::printf("document %s, the whole run at each speed, %d run(s) each\n", document.c_str(), runs);
  std::printf("%6s %4s %9s %9s %9s %9s %8s %9s %7s %8s %14s\n", "baud", "run", "requests", "wire s",
              "floor s", "wall s", "ratio", "cpu s", "cpu %", "gap ms", ">15 ms/passes");
  int status = 0;
  std::vector<Figures> all;
  for (const int baud : speeds) {
    for (int run = 1; run <= runs; ++run) {
      const std::string record =
          work + "/record-" + std::to_string(baud) + "-" + std::to_string(run) + ".jsonl";
      velmo::testing::SimProcess sim(
          {"--speed", std::to_string(baud), "--wire-baud", std::to_string(baud), "--record", record});
      if (sim.Path().empty()) {
        std::cerr << "velmo-meter-sim did not start\n";
        return 1;
      }
      // A program's whole life: the port is opened by the first request, inside the timing.
      VelmoSystem system;
      system.Log().SetProgramFile(work + "/velmo-bench-run");
      GapWatch frontEnd;
      const RunRequest request{document, sim.Path(), std::to_string(baud), 1};
      const double cpu0 = CpuSeconds();
      const auto wall0 = Clock::now();
      const RunOutcome outcome = system.Run().Run(request, frontEnd);
      const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
      const double cpu = CpuSeconds() - cpu0;
      sim.Stop();
      if (outcome != RunOutcome::Completed) status = 1;
      const Floor floor = FloorOf(record, baud);
      const double floorTotal = floor.wire + floor.pauses;
      const Figures figures{baud, wall / floorTotal, 100.0 * cpu / wall, frontEnd.LongestGapMs()};
      all.push_back(figures);
      std::printf("%6d %4d %9d %9.3f %9.3f %9.3f %8.4f %9.3f %7.2f %8.2f %6ld/%-7ld\n", baud, run,
                  floor.requests, floor.wire, floorTotal, wall, figures.ratio, cpu, figures.cpuShare,
                  figures.longestGap, frontEnd.GapsOver15(), frontEnd.Gaps());
      std::fflush(stdout);
    }
  }
  std::printf("\nsummary (worst run at each speed)\n%6s %8s %7s %8s\n", "baud", "ratio", "cpu %", "gap ms");
  for (const int baud : speeds) {
    Figures worst{baud};
    for (const Figures& f : all) {
      if (f.baud != baud) continue;
      worst.ratio = std::max(worst.ratio, f.ratio);
      worst.cpuShare = std::max(worst.cpuShare, f.cpuShare);
      worst.longestGap = std::max(worst.longestGap, f.longestGap);
    }
    std::printf("%6d %8.4f %7.2f %8.2f\n", baud, worst.ratio, worst.cpuShare, worst.longestGap);
  }
  std::printf(
      "goals: wall at most 1.01 times the floor; processor time under 1%% of the wall time; longest gap "
      "between two message-processing calls under 15 ms\n");
  return status;
}
