#include "finder/MeterFinder.h"

#include <algorithm>
#include <utility>

#include "common/OperationLog.h"
#include "common/ResultText.h"
#include "common/Unicode.h"
#include "meter/BlockImages.h"
#include "meter/MeterOperations.h"
#include "modbus/ModbusLink.h"
#include "platform/LocalTime.h"

namespace velmo {

namespace {

using Clock = std::chrono::steady_clock;

// The identification read and its reply; the version read's reply; the serial number's reply.
constexpr int RequestBytes = 8;
constexpr int IdentReplyBytes = 7;
constexpr int VersionReplyBytes = 7;
constexpr int SerialReplyBytes = 14;
// A meter that has answered is asked again after a garbled reply: it is known to be there.
constexpr int FurtherReadAttempts = 3;

// The search's line has no parity, as the run's.
std::chrono::microseconds WireTime(std::int32_t speed, int bytes) {
  SerialLineSettings line;
  line.baudRate = speed;
  return std::chrono::microseconds(LineMicros(line, static_cast<std::size_t>(bytes)));
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename T>
std::string Joined(const std::vector<T>& items) {
  std::string text;
  for (const T& item : items) {
    if (!text.empty()) text += ", ";
    if constexpr (std::is_same_v<T, std::string>)
      text += EscapeControls(item);
    else
      text += std::to_string(item);
  }
  return text;
}

// "1-247" for a run of consecutive addresses, so a sweep fits on the log's line.
std::string AddressesText(const std::vector<int>& addresses) {
  std::string text;
  for (std::size_t i = 0; i < addresses.size();) {
    std::size_t j = i;
    while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(addresses[i]);
    if (j > i) text += "-" + std::to_string(addresses[j]);
    i = j + 1;
  }
  return text;
}

// A probe was answered by something at this speed and address: a meter's identity, or its
// considered refusal (an exception reply is a device that heard the request).
bool Answered(ResultCode result) {
  return result == 0 || result == results::UnknownMeterType || result.IsMeterException();
}

}  // namespace

std::chrono::microseconds ProbeFloor(std::int32_t speed, int scanWaitMs, bool answered) {
  return WireTime(speed, RequestBytes) +
         (answered ? WireTime(speed, IdentReplyBytes) : std::chrono::microseconds(scanWaitMs * 1000LL));
}

int FittedScanWaitMs(std::int32_t speed) {
  const long long wire = (WireTime(speed, RequestBytes + IdentReplyBytes).count() + 999) / 1000;
  const long long wait = (wire + MeterAnswerMarginMs + 9) / 10 * 10;
  return static_cast<int>(std::min<long long>(wait, MaxScanWaitMs));
}

int ProbeWaitMs(const SearchPlan& plan, std::int32_t speed) {
  return plan.scanWaitFitted ? FittedScanWaitMs(speed) : plan.scanWaitMs;
}

std::chrono::microseconds SilentSearchFloor(const SearchPlan& plan) {
  std::chrono::microseconds total{};
  for (std::int32_t speed : plan.speeds) total += ProbeFloor(speed, ProbeWaitMs(plan, speed), false);
  return total * static_cast<long long>(plan.ports.size() * plan.addresses.size());
}

std::chrono::microseconds SearchFloor(const SearchRecord& record) {
  std::chrono::microseconds total{};
  for (const SearchRecord::Probe& p : record.probes)
    total += ProbeFloor(p.speed, record.scanWaitFitted ? FittedScanWaitMs(p.speed) : record.scanWaitMs,
                        p.answered);
  for (const FoundMeter& m : record.meters)
    if (m.result == 0 || m.result == results::UnknownMeterType.Number())
      total += WireTime(m.speed, 2 * RequestBytes + VersionReplyBytes + SerialReplyBytes);
  return total;
}

MeterFinder::MeterFinder(OperationLog& log, ModbusLink& link) : log_(log), link_(link) {}

SearchOutcome MeterFinder::Search(const SearchPlan& plan) {
  record_ = SearchRecord{};
  record_.program = plan.program;
  record_.started = NowText();
  record_.ports = plan.ports;
  record_.speeds = plan.speeds;
  record_.addresses = plan.addresses;
  record_.scanWaitMs = plan.scanWaitMs;
  record_.scanWaitFitted = plan.scanWaitFitted;
  std::string waits;
  if (plan.scanWaitFitted) {
    // The record names the longest wait used; each speed's follows from it.
    record_.scanWaitMs = 0;
    for (std::int32_t speed : plan.speeds) {
      record_.scanWaitMs = std::max(record_.scanWaitMs, FittedScanWaitMs(speed));
      waits += (waits.empty() ? "" : ", ") + std::to_string(FittedScanWaitMs(speed));
    }
  } else {
    waits = std::to_string(plan.scanWaitMs);
  }
  const Clock::time_point start = Clock::now();
  log_.WriteLog("Поиск прибора: порты " + Joined(plan.ports) + "; скорости " + Joined(plan.speeds) +
                "; адреса " + AddressesText(plan.addresses) + "; ожидание " + waits + " мс");

  // The meter operations over images of the search's own: a run's images stay as they are.
  BlockImages images;
  MeterOperations meter(link_, images);
  bool stopped = false;
  bool finished = false;  // the operator took the meter found: the rest of the plan is not tried
  {
    // The window keeps pumping its messages; the search asks its own stop and tells no run of
    // its requests. The port is let go when the search ends, however it ends.
    ModbusLink::HooksScope hooks(
        link_,
        {link_.ProcessMessages, [this] { return StopRequested && StopRequested(); }, nullptr, nullptr});
    struct ClosedAtTheEnd {
      ModbusLink& link;
      ~ClosedAtTheEnd() { link.Close(); }
    } closed{link_};
    // A probe is one attempt with the search's own wait and no pauses; the run's waits are the
    // run's.
    LinkSettings probeLine;
    probeLine.waits.linkPauses = 0;
    probeLine.waits.attemptCount = 1;
    probeLine.waits.firstByteTimeout = plan.scanWaitMs;
    const int total = static_cast<int>(plan.ports.size() * plan.speeds.size() * plan.addresses.size());
    int probeNumber = 0;
    for (const std::string& port : plan.ports) {
      bool portLeft = false;
      for (std::int32_t speed : plan.speeds) {
        if (stopped || portLeft) break;
        probeLine.line.portName = port;
        probeLine.line.baudRate = speed;
        probeLine.waits.firstByteTimeout = ProbeWaitMs(plan, speed);
        const auto portProblem = [&] {
          std::string text = ResultText(results::PortNotOpen);
          const std::string why = link_.OpenProblemText();
          if (!why.empty()) text += ": " + why;
          record_.portProblems.push_back({port, speed, text});
          // A refused speed says nothing of the others; anything else keeps the whole port shut.
          portLeft = link_.LastOpenProblem().kind != OpenProblem::Kind::SpeedRefused;
        };
        if (link_.OpenLink(probeLine.line) != 0) {
          portProblem();
          probeNumber += static_cast<int>(plan.addresses.size());
          continue;
        }
        bool answeredAtThisSpeed = false;
        for (int address : plan.addresses) {
          if (StopRequested && StopRequested()) {
            stopped = true;
            break;
          }
          ++probeNumber;
          if (Progress)
            Progress(SearchProgress{probeNumber, total, port, speed, address,
                                    static_cast<int>(record_.meters.size())});
          probeLine.address = static_cast<std::uint8_t>(address);
          const Clock::time_point sent = Clock::now();
          std::string name;
          const ResultCode result = meter.IdentifyMeter(probeLine, name);
          if (result == results::Interrupted) {
            stopped = true;
            break;
          }
          SearchRecord::Probe probe;
          probe.port = port;
          probe.speed = speed;
          probe.address = address;
          probe.result = result.Number();
          probe.answered = Answered(result);
          probe.text = result == 0 || result == results::UnknownMeterType ? name : ResultText(result);
          probe.at = std::chrono::duration<double>(sent - start).count();
          probe.seconds = SecondsSince(sent);
          record_.probes.push_back(probe);
          log_.WriteLog("поиск: " + EscapeControls(port) + " : " + std::to_string(speed) + " : адрес " +
                        std::to_string(address) + " --> " + probe.text);
          if (result == results::PortNotOpen) {
            // The port went away under the search and did not come back.
            portProblem();
            break;
          }
          if (!probe.answered) continue;
          answeredAtThisSpeed = true;
          FoundMeter found;
          found.port = port;
          found.speed = speed;
          found.address = address;
          found.name = name;
          found.result = result.Number();
          found.text = probe.text;
          if (result == 0 || result == results::UnknownMeterType) {
            found.type = meter.MeterType();
            // The two further reads go to this meter only, and only while nobody asked to stop.
            LinkSettings meterLine = probeLine;
            meterLine.waits.attemptCount = FurtherReadAttempts;
            if (meter.ReadInterfaceVersion(meterLine) == 0)
              found.version =
                  std::to_string(images.VersionImage[0]) + "." + std::to_string(images.VersionImage[1]);
            std::string serial;
            if (meter.ReadSerialNumber(meterLine, serial) == 0)
              found.serial = serial.substr(0, serial.find('\0'));
          }
          log_.WriteLog("найден прибор: " + EscapeControls(port) + " : " + std::to_string(speed) +
                        " : адрес " + std::to_string(address) + " : " + found.name +
                        (found.version.empty() ? "" : ", версия " + found.version) +
                        (found.serial.empty() ? "" : ", зав. номер " + EscapeControls(found.serial)));
          record_.meters.push_back(std::move(found));
          if (GoOn && !GoOn(record_.meters.back())) {
            portLeft = true;
            finished = true;
            break;
          }
        }
        // The line's speed is found: the meters on one line all speak it.
        if (answeredAtThisSpeed) portLeft = true;
      }
      if (stopped || finished) break;
    }
  }
  record_.seconds = SecondsSince(start);
  record_.ended = NowText();
  const SearchOutcome outcome = stopped                  ? SearchOutcome::Stopped
                                : record_.meters.empty() ? SearchOutcome::NotFound
                                                         : SearchOutcome::Found;
  record_.outcome = outcome == SearchOutcome::Stopped ? "stopped"
                    : outcome == SearchOutcome::Found ? "found"
                                                      : "none";
  log_.WriteLog(
      std::string(outcome == SearchOutcome::Stopped ? "Поиск прибора прерван" : "Поиск прибора завершён") +
      ": найдено приборов " + std::to_string(record_.meters.size()));
  return outcome;
}

}  // namespace velmo
