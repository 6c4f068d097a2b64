// velmo-meter-sim: a virtual meter on a pseudo-terminal. It prints the device path of the
// terminal's slave side on the first line of stdout and answers Modbus RTU requests there until
// SIGTERM or SIGINT, with chosen faults, a record of every request and a dump of what was written.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/SpeedText.h"
#include "document/Json.h"
#include "plan/VirtualMeter.h"
#include "platform/SerialPort.h"
#include "platform/StandardOutput.h"
#include "tools/sim/LineRate.h"
#include "tools/sim/RequestFramer.h"

namespace velmo {
namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopRequested = 0;
void OnStopSignal(int) { stopRequested = 1; }
// SIGUSR1: the meter on the line is swapped for the next one of a series.
volatile sig_atomic_t swapRequested = 0;
void OnSwapSignal(int) { swapRequested = 1; }

struct SimOptions {
  VirtualMeterProfile profile;
  std::string linkPath;
  std::string recordPath;
  std::string dumpPath;
  int gapMs = 0;
  int replyDelayMs = 0;
  unsigned hangupAfter = 0;
  unsigned wireBaud = 0;
  // A series of meters on one line: the next one (the serial number counted on) after each
  // client's hang-up, and after a completed run (its configuration code written) following a
  // silence of replugMs, as when the operator unplugs one meter and plugs in the next.
  bool nextOnHangup = false;
  int replugMs = -1;        // -1: the meter stays after a run
  bool replugSame = false;  // the meter plugged in after a replug is the same one again
  bool echo = false;        // every request's bytes go back before its reply, as an adapter without
  unsigned echoCut = 0;     // echo suppression gives them; only the first N of them when N > 0
  long speed = 19200;       // the only rate it hears; 0: any
};

// The serial number of the next meter of a series: its trailing digits counted on (wrapping
// within their width), or a "1" put in place of the last character when it has none.
std::string NextSerial(std::string serial) {
  std::size_t i = serial.size();
  while (i > 0 && serial[i - 1] >= '0' && serial[i - 1] <= '9') {
    if (serial[i - 1] != '9') {
      ++serial[i - 1];
      return serial;
    }
    serial[--i] = '0';
  }
  if (i < serial.size()) return serial;  // all nines: wrapped to zeros
  if (serial.size() < 8) return serial + "1";
  serial.back() = '1';
  return serial;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * bytes.size());
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// SIGTERM and SIGINT stay blocked except inside ppoll, so a stop can never slip in between the
// check of the flag and the wait.
class Waiter {
 public:
  Waiter() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGUSR1);
    sigprocmask(SIG_BLOCK, &stopSignals, &unblocked_);
    sigdelset(&unblocked_, SIGTERM);
    sigdelset(&unblocked_, SIGINT);
    sigdelset(&unblocked_, SIGUSR1);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnSwapSignal;
    sigaction(SIGUSR1, &action, nullptr);
  }

  // -1: wait without end. Returns what ppoll returns (-1 with EINTR on a signal).
  int Poll(pollfd* fds, nfds_t count, std::optional<Clock::duration> timeout) {
    timespec ts{};
    if (timeout) {
      const auto us =
          std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(*timeout).count());
      ts.tv_sec = us / 1000000;
      ts.tv_nsec = (us % 1000000) * 1000;
    }
    return ppoll(fds, count, timeout ? &ts : nullptr, &unblocked_);
  }

  // false when a stop was asked for during the pause.
  bool Pause(Clock::duration length) {
    const auto end = Clock::now() + length;
    while (!stopRequested) {
      const auto now = Clock::now();
      if (now >= end) return true;
      Poll(nullptr, 0, end - now);
    }
    return false;
  }

 private:
  sigset_t unblocked_{};
};

class MeterSim {
 public:
  explicit MeterSim(const SimOptions& options) : options_(options), meter_(options.profile) {}

  ~MeterSim() {
    if (master_ >= 0) close(master_);
    RemoveLink();
  }

  bool Start() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      return Fail("cannot create a pseudo-terminal");
    const char* name = ptsname(master_);
    if (name == nullptr) return Fail("cannot name the pseudo-terminal");
    slavePath_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Until a client sets up its line, the slave would echo our replies back to us as requests.
    termios raw{};
    if (tcgetattr(master_, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(master_, TCSANOW, &raw);
    }
    if (!options_.linkPath.empty() && !MakeLink()) return false;
    if (!options_.recordPath.empty()) {
      record_.open(options_.recordPath, std::ios::out | std::ios::trunc);
      if (!record_) return Fail("cannot write " + options_.recordPath);
    }
    start_ = Clock::now();
    std::cout << slavePath_ << std::endl;
    return true;
  }

  void Run() {
    std::uint8_t buffer[512];
    while (!stopRequested && !hungUp_) {
      if (swapRequested) {
        swapRequested = 0;
        Unplug();
      }
      pollfd pfd{master_, POLLIN, 0};
      std::optional<Clock::duration> timeout;
      if (auto deadline = framer_.Deadline()) timeout = *deadline - Clock::now();
      if (unplugged_) timeout = std::max(Clock::duration::zero(), replugAt_ - Clock::now());
      const int ready = waiter_.Poll(&pfd, 1, timeout);
      if (ready < 0) continue;  // a signal: the loop condition decides
      const auto now = Clock::now();
      if (unplugged_ && now >= replugAt_) PlugInNext();
      if (ready == 0) {
        if (auto frame = framer_.Idle(now)) Process(*frame);
        continue;
      }
      if (pfd.revents & POLLIN) {
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) {
          served_ = true;
          if (!HearsTheLine()) {
            // Sent at another rate, the bytes reach a real meter as noise: it neither answers
            // nor keeps any of it for the next frame.
            framer_.Reset();
            continue;
          }
          // Nothing is on the cable: what the client sends goes nowhere.
          if (unplugged_) continue;
          for (ssize_t i = 0; i < got && !hungUp_ && !stopRequested && !unplugged_; ++i)
            if (auto frame = framer_.Push(buffer[i], now)) Process(*frame);
          continue;
        }
      }
      if (pfd.revents & (POLLHUP | POLLERR | POLLIN)) {
        // No client has the slave open. The master reports that at once and for as long as it
        // lasts, so look again a little later instead of spinning; a new client is served then.
        framer_.Reset();
        if (served_ && options_.nextOnHangup) {
          served_ = false;
          meter_ = VirtualMeter(NextProfile());
        }
        waiter_.Pause(std::chrono::milliseconds(10));
      }
    }
  }

  // Leaves the files behind as they stand: the record line by line, the dump on the way out.
  bool Finish() {
    if (master_ >= 0) {
      close(master_);
      master_ = -1;
    }
    RemoveLink();
    record_.close();
    if (options_.dumpPath.empty()) return true;
    Json dump = Json::object();
    for (const auto& [reg, data] : meter_.Blocks()) dump[std::to_string(reg)] = Hex(data);
    std::ofstream out(options_.dumpPath, std::ios::out | std::ios::trunc);
    out << dump.dump(2) << '\n';
    out.close();
    if (!out) return Fail("cannot write " + options_.dumpPath);
    return true;
  }

 private:
  static bool Fail(const std::string& what) {
    std::cerr << "velmo-meter-sim: " << what << (errno ? std::string(": ") + std::strerror(errno) : "")
              << '\n';
    return false;
  }

  bool MakeLink() {
    struct stat st {};
    // A link left by an earlier run that was killed is replaced; anything else is not ours.
    if (lstat(options_.linkPath.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        return Fail("will not replace " + options_.linkPath);
      }
      unlink(options_.linkPath.c_str());
    }
    if (symlink(slavePath_.c_str(), options_.linkPath.c_str()) != 0)
      return Fail("cannot link " + options_.linkPath);
    linked_ = true;
    return true;
  }

  void RemoveLink() {
    if (!linked_) return;
    linked_ = false;
    char target[256];
    const ssize_t n = readlink(options_.linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath_)
      unlink(options_.linkPath.c_str());
  }

  VirtualMeterProfile NextProfile() {
    VirtualMeterProfile profile = meter_.Profile();
    // The same meter plugged in again keeps its number.
    if (!options_.replugSame) profile.serial = NextSerial(profile.serial);
    return profile;
  }

  // The meter is taken off the line: silent for replugMs (none: at once), then the next one.
  void Unplug() {
    unplugged_ = true;
    replugAt_ = Clock::now() + std::chrono::milliseconds(std::max(options_.replugMs, 0));
    framer_.Reset();
  }

  void PlugInNext() {
    unplugged_ = false;
    meter_ = VirtualMeter(NextProfile());
    framer_.Reset();
  }

  // Whether the line runs at the meter's own rate. The rate is the one the program set on its side
  // of the terminal, read through the master as the meter's UART would be clocked by it.
  bool HearsTheLine() const {
    if (options_.speed == 0) return true;
    return LineRate(master_) == options_.speed;
  }

  void Process(const std::vector<std::uint8_t>& frame) {
    if (options_.echo)
      WriteAll(frame.data(),
               options_.echoCut > 0 ? std::min<std::size_t>(frame.size(), options_.echoCut) : frame.size());
    const std::vector<std::uint8_t> reply = meter_.Handle(frame);
    const VirtualMeter::Request& request = meter_.Requests().back();
    ++index_;
    const double time = std::chrono::duration<double>(Clock::now() - start_).count();
    if (!reply.empty()) Send(frame, reply);
    if (record_.is_open()) {
      Json line = Json::object();
      line["index"] = index_;
      line["time"] = std::round(time * 1e6) / 1e6;
      line["address"] = request.address;
      line["function"] = request.function;
      line["register"] = request.reg;
      line["count"] = request.count;
      line["crc_ok"] = request.crcOk;
      line["data"] = Hex(request.data);
      line["reply"] = Hex(reply);
      record_ << line.dump() << '\n' << std::flush;
    }
    // The configuration code is the last block of a run: once it is taken (the reply is the
    // write's echo, not an exception), the operator takes the meter away.
    const bool runEnded = request.function == 16 && request.reg == regs::ConfigCode.reg &&
                          reply.size() >= 8 && reply[reply.size() - 7] == 16;
    meter_.ClearRequests();
    if (options_.replugMs >= 0 && runEnded) Unplug();
    if (options_.hangupAfter != 0 && meter_.RequestCount() >= options_.hangupAfter) {
      // Let the client take the last reply before its line goes dead.
      waiter_.Pause(std::chrono::milliseconds(50));
      hungUp_ = true;
    }
  }

  void Send(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& reply) {
    auto delay = std::chrono::microseconds(std::int64_t{options_.replyDelayMs} * 1000);
    if (options_.wireBaud != 0) {
      // The time both frames would take on a line without parity.
      SerialLineSettings line;
      line.baudRate = static_cast<std::int32_t>(options_.wireBaud);
      delay += std::chrono::microseconds(LineMicros(line, request.size() + reply.size()));
    }
    if (delay.count() > 0 && !waiter_.Pause(delay)) return;
    if (options_.gapMs > 0 && reply.size() >= 2) {
      const std::size_t half = reply.size() / 2;
      WriteAll(reply.data(), half);
      if (!waiter_.Pause(std::chrono::milliseconds(options_.gapMs))) return;
      WriteAll(reply.data() + half, reply.size() - half);
    } else {
      WriteAll(reply.data(), reply.size());
    }
  }

  void WriteAll(const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
      const ssize_t n = write(master_, data, length);
      if (n > 0) {
        data += n;
        length -= static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd pfd{master_, POLLOUT, 0};
        if (waiter_.Poll(&pfd, 1, std::chrono::milliseconds(100)) < 0 && stopRequested) return;
      } else if (!(n < 0 && errno == EINTR)) {
        return;  // the client has gone; the reply is lost as on a cut line
      }
    }
  }

  const SimOptions& options_;
  VirtualMeter meter_;
  RequestFramer framer_;
  Waiter waiter_;
  int master_ = -1;
  std::string slavePath_;
  bool linked_ = false;
  bool hungUp_ = false;
  bool served_ = false;  // a client has sent something since the last hang-up
  bool unplugged_ = false;
  Clock::time_point replugAt_{};
  std::ofstream record_;
  Clock::time_point start_{};
  unsigned index_ = 0;
};

// "REG:CODE" of --refuse.
bool ParseRefusal(const std::string& text, std::map<std::uint16_t, std::uint8_t>& refuse) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  try {
    std::size_t used = 0;
    const unsigned long reg = std::stoul(text.substr(0, colon), &used, 10);
    if (used != colon || reg > 0xFFFF) return false;
    const std::string codeText = text.substr(colon + 1);
    const unsigned long code = std::stoul(codeText, &used, 10);
    if (used != codeText.size() || code < 1 || code > 255) return false;
    refuse[static_cast<std::uint16_t>(reg)] = static_cast<std::uint8_t>(code);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// "A.B" of --version.
bool ParseVersion(const std::string& text, VirtualMeterProfile& profile) {
  unsigned major = 0, minor = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 255 || minor > 255)
    return false;
  profile.versionMajor = static_cast<std::uint8_t>(major);
  profile.versionMinor = static_cast<std::uint8_t>(minor);
  return true;
}

}  // namespace
}  // namespace velmo

int main(int argc, char** argv) {
  using namespace velmo;
  // The terminal's master must not take a closed standard descriptor and get the output.
  KeepStandardDescriptorsOpen();
  SimOptions options;
  VirtualMeterProfile& profile = options.profile;
  std::string version = "2.1";
  std::vector<std::string> refusals;
  bool noTypeRegister = false;

  CLI::App app{
      "A virtual heat meter on a pseudo-terminal. Prints the terminal's device path on the first line, then "
      "answers Modbus RTU requests there until SIGTERM or SIGINT."};
  app.add_option("--type", profile.type, "meter type number read from register 1800")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_flag("--no-type-register", noTypeRegister, "answer register 1800 with exception 2");
  app.add_option("--version", version, "interface version A.B read from register 1801")
      ->capture_default_str();
  app.add_option("--serial", profile.serial, "serial number, up to 8 characters (padded with zero bytes)")
      ->capture_default_str();
  app.add_option("--address", profile.address, "device address")
      ->check(CLI::Range(1, 255))
      ->capture_default_str();
  app.add_option("--refuse", refusals, "REG:CODE: answer writes of REG with exception CODE (repeatable)");
  app.add_flag("--silent", profile.silent, "never answer");
  app.add_option("--silent-first", profile.silentFirst, "no reply to the first N requests");
  app.add_option("--bad-crc", profile.badCrc, "the first N replies with a corrupted CRC");
  app.add_option("--ff-preamble", profile.ffPreamble, "N bytes 0xFF before each reply")
      ->check(CLI::Range(0, 1000));
  app.add_option("--gap-ms", options.gapMs, "pause in the middle of each reply, ms")
      ->check(CLI::Range(0, 600000));
  app.add_option("--reply-delay-ms", options.replyDelayMs, "delay before each reply, ms")
      ->check(CLI::Range(0, 600000));
  app.add_option("--hangup-after", options.hangupAfter, "close the terminal after N requests and exit");
  app.add_option("--speed", options.speed,
                 "the line rate the meter listens at, bit/s; a request sent at another rate goes unanswered "
                 "(0: any rate)")
      ->check(CLI::Range(0, MaximumSpeed))
      ->capture_default_str();
  app.add_option("--wire-baud", options.wireBaud,
                 "delay each reply by the wire time of request and reply at B baud")
      ->check(CLI::Range(MinimumSpeed, MaximumSpeed));
  app.add_flag("--next-on-hangup", options.nextOnHangup,
               "after each client's hang-up, be the next meter of a series (the serial number counted on)");
  app.add_option(
         "--replug-ms", options.replugMs,
         "after a completed run (the configuration code written), go silent for MS ms as an unplugged "
         "meter, then answer as the next meter of a series; SIGUSR1 does the same at any time")
      ->check(CLI::Range(0, 600000));
  app.add_flag("--replug-same", options.replugSame,
               "the meter plugged in after --replug-ms (or SIGUSR1) is the same one again, its serial kept");
  app.add_flag("--echo", options.echo,
               "send every request back before its reply, as an echoing adapter does");
  app.add_option("--echo-cut", options.echoCut,
                 "send back only the first N bytes of every request (implies --echo)")
      ->check(CLI::Range(1, 1000));
  app.add_option("--link", options.linkPath,
                 "also make a symbolic link PATH to the terminal (removed on exit)");
  app.add_option("--record", options.recordPath, "write one JSON line per received request to FILE");
  app.add_option("--dump", options.dumpPath, "write the last data written to every block to FILE on exit");
  CLI11_PARSE(app, argc, argv);

  profile.typeRegister = !noTypeRegister;
  if (options.echoCut > 0) options.echo = true;
  if (!ParseVersion(version, profile)) {
    std::cerr << "--version: expected A.B with numbers 0 to 255, got " << version << '\n';
    return 2;
  }
  if (profile.serial.size() > 8) {
    std::cerr << "--serial: at most 8 bytes, got " << profile.serial.size() << '\n';
    return 2;
  }
  for (const std::string& refusal : refusals) {
    if (!ParseRefusal(refusal, profile.refuse)) {
      std::cerr << "--refuse: expected REG:CODE (register 0 to 65535, code 1 to 255), got " << refusal
                << '\n';
      return 2;
    }
  }

  MeterSim sim(options);
  if (!sim.Start()) return 1;
  sim.Run();
  return sim.Finish() ? 0 : 1;
}
