#pragma once
// The meter search: which port, speed and address a meter answers at. Each probe is the
// identification read alone (register 1800, one attempt, never a write) with a first-byte wait
// of its own; a meter that answers is then asked its interface version and serial number, and
// nothing else goes to it. The search uses the program's one link with settings of its own, given
// with each probe, and closes the port when it ends, so the next run opens the port with its own
// choice.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "finder/SearchLists.h"
#include "finder/SearchRecord.h"

namespace velmo {

class ModbusLink;
class OperationLog;

struct SearchPlan {
  std::vector<std::string> ports;
  std::vector<std::int32_t> speeds{std::begin(DefaultSearchSpeeds), std::end(DefaultSearchSpeeds)};
  std::vector<int> addresses{1};
  int scanWaitMs = DefaultScanWaitMs;
  // Each speed waits FittedScanWaitMs(speed) instead of scanWaitMs: a sweep of many addresses
  // waits for each as long as that speed needs, not what a slow line would.
  bool scanWaitFitted = false;
  std::string program;  // the program and its version, for the record
};

// What the meter needs beyond the wire to answer an identification read: it reads the request,
// looks the registers up and turns the line round.
inline constexpr int MeterAnswerMarginMs = 40;
// The first-byte wait fitted to a speed: the request and the reply on the wire, the meter's
// margin, rounded up to 10 ms (50 ms at 19200, 110 ms at 2400).
int FittedScanWaitMs(std::int32_t speed);
// The first-byte wait of the plan's probes at a speed.
int ProbeWaitMs(const SearchPlan& plan, std::int32_t speed);

// Where a search stands, told right before each probe goes out.
struct SearchProgress {
  int probe = 0;  // counted from 1
  int total = 0;  // the probes of the whole plan (fewer go out when a port is left early)
  std::string port;
  std::int32_t speed = 0;
  int address = 0;
  int found = 0;  // meters found so far
};

enum class SearchOutcome { Found, NotFound, Stopped };

// The least time a probe can take: the request (8 bytes) on the line, then the reply (7 bytes)
// when one comes, or the whole wait when none does, each byte as LineMicros counts it.
std::chrono::microseconds ProbeFloor(std::int32_t speed, int scanWaitMs, bool answered);
// The least time a search that finds nothing can take: every probe of the plan waits its whole wait.
std::chrono::microseconds SilentSearchFloor(const SearchPlan& plan);
// The least time of the search the record tells of: each probe's floor as it went (answered or
// not) and the two reads of every meter found.
std::chrono::microseconds SearchFloor(const SearchRecord& record);

class MeterFinder {
 public:
  MeterFinder(OperationLog& log, ModbusLink& link);

  // Asked before every probe and every further read: true ends the search there, keeping what
  // was found. The operator's Stop, Ctrl+C.
  std::function<bool()> StopRequested;
  std::function<void(const SearchProgress&)> Progress;
  // Asked after each meter found, once its serial number is read: false ends the search there,
  // as found (not stopped). Not set: the search goes on through the whole plan.
  std::function<bool(const FoundMeter&)> GoOn;

  // Ports in the order given; on each, the speeds in the order given, and at each speed every
  // address. A speed at which something answered is the line's speed: the port's other speeds
  // are not tried. A port that cannot be opened (held, missing, not permitted) is left at once;
  // one that refuses a speed is tried at the next.
  SearchOutcome Search(const SearchPlan& plan);
  const SearchRecord& Record() const { return record_; }

 private:
  OperationLog& log_;
  ModbusLink& link_;
  SearchRecord record_;
};

}  // namespace velmo
