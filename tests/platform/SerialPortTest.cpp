// Opening the port: the log line and its three outcomes, the port kept open, a failed opening
// tried again, exclusive use, the device path of a name, and the raw line it is set to.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "common/OperationLog.h"
#include "modbus/ModbusLink.h"
#include "platform/posix/PosixSerial.h"
#include "tests/support/Files.h"
#include "tests/support/LineSpeed.h"
#include "tests/support/LogMessages.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TempDir.h"

namespace velmo {
namespace {

using testing::Always;
using testing::Bytes;
using testing::FromHex;

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log.SetLogFolder(dir.Path() / "Protocols");
    line.line.portName = peer.SlavePath();
    line.line.baudRate = 19200;
    line.waits.linkPauses = 0;
    line.waits.firstByteTimeout = 1000;
    peer.Start(Always({{0, FromHex("01 03 02 33 01 6D 74")}}));
  }

  ResultCode Read() {
    std::uint8_t buffer[2];
    std::uint16_t count = 1;
    return link.ReadRegs(line, 1800, count, buffer, sizeof buffer);
  }

  std::vector<std::string> Log() const { return testing::LogMessages(dir.Path() / "Protocols"); }
  std::string Line(const std::string& name, const std::string& rest) const {
    return "открытие порта " + name + " : " + rest;
  }

  testing::TempDir dir;
  OperationLog log;
  testing::PtyPeer peer;
  ModbusLink link{log};
  LinkSettings line;
};

TEST_F(OpenTest, KeptWhileTheChoiceStaysAndReopenedWhenItChanges) {
  testing::PtyPeer other;
  other.Start(Always({{0, FromHex("01 03 02 33 01 6D 74")}}));
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Read(), 0);  // same port, same speed: kept, nothing logged
  line.line.baudRate = 9600;
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(testing::LineSpeed(peer.MasterFd()), 9600);
  line.line.portName = other.SlavePath();
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{Line(peer.SlavePath(), "19200 : 1 --> успешно"),
                                             Line(peer.SlavePath(), "9600 : 1 --> успешно"),
                                             Line(other.SlavePath(), "9600 : 1 --> успешно")}));
  EXPECT_EQ(peer.Requests().size(), 3u);
  EXPECT_EQ(other.Requests().size(), 1u);
  // The port left behind is free for other programs again.
  const int fd = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

TEST_F(OpenTest, AVanishedPortIsClosedAndTheNextRunOpensItAgain) {
  // The operator's name for the port stays; the device behind it goes and comes back, as an
  // adapter unplugged and plugged in again.
  const auto name = dir.Path() / "ttyAdapter";
  std::filesystem::create_symlink(peer.SlavePath(), name);
  line.line.portName = name.string();
  line.waits.attemptCount = 1;
  peer.Start(Always({{0, {}, true}}));
  EXPECT_EQ(Read(), -10);
  EXPECT_FALSE(link.IsOpen());

  testing::PtyPeer replugged;
  replugged.Start(Always({{0, FromHex("01 03 02 33 01 6D 74")}}));
  std::filesystem::remove(name);
  std::filesystem::create_symlink(replugged.SlavePath(), name);
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{Line(name.string(), "19200 : 1 --> успешно"),
                                             Line(name.string(), "19200 : 1 --> успешно")}));
  EXPECT_EQ(replugged.Requests().size(), 1u);
}

// A backend that cannot tell a replaced device before it is used, as some drivers cannot: only
// the first request's failure says that the adapter went.
class BlindPort : public PosixSerialPort {
 public:
  bool DeviceReplaced() const override { return false; }
};

// The adapter pulled out between two runs, with the port kept open over its old device, and
// plugged in again under the same name, or not. The next run's first request finds the new
// device; a device gone for good is said in plain words, and the run after the adapter is back
// opens it as any other.
TEST_F(OpenTest, AnAdapterReplacedBetweenRunsGetsOneNewOpening) {
  struct Case {
    const char* name;
    bool blind;
    bool pluggedIn;
  } cases[] = {
      {"SeenBeforeUse", false, true},
      {"SeenAtTheFirstRequest", true, true},
      {"GoneSeenBeforeUse", false, false},
      {"GoneSeenAtTheFirstRequest", true, false},
  };
  const Bytes good = FromHex("01 03 02 33 01 6D 74");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir folder;
    OperationLog caseLog;
    caseLog.SetLogFolder(folder.Path() / "Protocols");
    ModbusLink caseLink(caseLog, c.blind ? std::make_unique<BlindPort>() : MakeSystemSerialPort());
    const auto read = [&caseLink, this] {
      std::uint8_t buffer[2];
      std::uint16_t count = 1;
      return caseLink.ReadRegs(line, 1800, count, buffer, sizeof buffer);
    };
    const auto name = folder.Path() / "ttyAdapter";
    line.line.portName = name.string();
    auto before = std::make_unique<testing::PtyPeer>();
    before->Start(Always({{0, good}}));
    std::filesystem::create_symlink(before->SlavePath(), name);
    ASSERT_EQ(read(), 0);

    // Pulled out: its node goes and the old device hangs up.
    std::filesystem::remove(name);
    before.reset();
    testing::PtyPeer after;
    after.Start(Always({{0, good}}));
    if (c.pluggedIn) std::filesystem::create_symlink(after.SlavePath(), name);
    // The attempt that went out again over the new opening is the same attempt to the progress.
    std::vector<int> told;
    caseLink.AttemptStarting = [&told](int attempt) { told.push_back(attempt); };
    EXPECT_EQ(read(), c.pluggedIn ? ResultCode(0) : results::PortNotOpen);
    EXPECT_EQ(told, c.blind ? std::vector<int>{1} : std::vector<int>(c.pluggedIn ? 1 : 0, 1));
    EXPECT_EQ(caseLink.Attempts().size(), (c.blind ? 1u : 0u) + (c.pluggedIn ? 1u : 0u));
    caseLink.AttemptStarting = nullptr;
    EXPECT_EQ(caseLink.IsOpen(), c.pluggedIn);
    EXPECT_EQ(caseLink.AdapterLost(), !c.pluggedIn);
    EXPECT_EQ(after.Requests().size(), c.pluggedIn ? 1u : 0u);
    std::vector<std::string> expected = {Line(name.string(), "19200 : 1 --> успешно"),
                                         "порт " + name.string() + ": адаптер отключался" +
                                             (c.blind ? " (ошибка 5 (Ошибка ввода-вывода))" : "") +
                                             ", порт открывается заново"};
    if (c.pluggedIn) {
      expected.push_back(Line(name.string(), "19200 : 1 --> успешно"));
      EXPECT_EQ(caseLink.OpenProblemText(), "");
    } else {
      expected.push_back(Line(name.string(), "19200 : 1 --> ошибка открытия"));
      expected.push_back("причина: порта нет в системе (адаптер отключён?)");
      EXPECT_EQ(caseLink.OpenProblemText(), "Адаптер порта " + name.string() +
                                                " отключён или не найден. Проверьте кабель, подключите "
                                                "адаптер снова, выберите порт заново и повторите операцию.");
      EXPECT_EQ(caseLink.LostAdapterText(), caseLink.OpenProblemText());
      // Plugged in at last: the next run opens it as any other.
      std::filesystem::create_symlink(after.SlavePath(), name);
      EXPECT_EQ(read(), 0);
      EXPECT_FALSE(caseLink.AdapterLost());
      EXPECT_EQ(caseLink.LostAdapterText(), "");
      expected.push_back(Line(name.string(), "19200 : 1 --> успешно"));
    }
    EXPECT_EQ(testing::LogMessages(folder.Path() / "Protocols"), expected);
  }
}

TEST_F(OpenTest, TheLinkPutsThePortBackWhenItGoes) {
  termios before{};
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &before), 0);
  {
    ModbusLink scoped(log);
    LinkSettings scopedLine;
    scopedLine.line.portName = peer.SlavePath();
    scopedLine.line.baudRate = 2400;
    scopedLine.waits.linkPauses = 0;
    std::uint8_t buffer[2];
    std::uint16_t count = 1;
    ASSERT_EQ(scoped.ReadRegs(scopedLine, 1800, count, buffer, sizeof buffer), 0);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  const int fd = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

TEST_F(OpenTest, MissingDeviceThenTheNextTransactionTriesAgain) {
  const std::string missing = (dir.Path() / "ttyMissing").string();
  line.line.portName = missing;
  line.line.dtr = false;
  EXPECT_EQ(Read(), -4);
  EXPECT_FALSE(link.IsOpen());
  line.line.portName = peer.SlavePath();
  line.line.dtr = true;
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{Line(missing, "19200 : 0 --> ошибка открытия"),
                                             "причина: порта нет в системе (адаптер отключён?)",
                                             Line(peer.SlavePath(), "19200 : 1 --> успешно")}));
  EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(OpenTest, PortHeldByAnotherProgram) {
  // flock belongs to the open file description, so this second opening conflicts with ours
  // as another program's would.
  const int other = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Read(), -4);
  EXPECT_TRUE(peer.Requests().empty());
  close(other);
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{Line(peer.SlavePath(), "19200 : 1 --> ошибка открытия"),
                                             "причина: порт занят другой программой",
                                             Line(peer.SlavePath(), "19200 : 1 --> успешно")}));
}

TEST_F(OpenTest, WhileOpenTheLinkHoldsThePort) {
  EXPECT_EQ(Read(), 0);
  const int other = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (other >= 0) {  // root gets past TIOCEXCL; the lock still says no
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
  } else {
    EXPECT_EQ(errno, EBUSY);
  }
}

TEST_F(OpenTest, RejectedSpeedsCloseThePortAgain) {
  for (const std::int32_t speed : {0, -9600}) {
    SCOPED_TRACE(speed);
    line.line.baudRate = speed;
    EXPECT_EQ(Read(), -4);
    EXPECT_FALSE(link.IsOpen());
    const int other = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // nobody holds it any more
    close(other);
  }
  line.line.baudRate = 250000;  // no Bxxx constant: the custom-rate path
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(testing::LineSpeed(peer.MasterFd()), 250000);
  EXPECT_EQ(Log(), (std::vector<std::string>{Line(peer.SlavePath(), "0 : 1 --> ошибка настройки"),
                                             "причина: порт не принимает скорость 0",
                                             Line(peer.SlavePath(), "-9600 : 1 --> ошибка настройки"),
                                             "причина: порт не принимает скорость -9600",
                                             Line(peer.SlavePath(), "250000 : 1 --> успешно")}));
  EXPECT_EQ(peer.Requests().size(), 1u);
}

// Each reason an opening can be refused for here, in plain words, as the link gives them to the
// log, the run's notice and the search.
TEST_F(OpenTest, TheReasonAnOpeningWasRefused) {
  const auto problem = [this](const std::string& port, std::int32_t speed) {
    line.line.portName = port;
    line.line.baudRate = speed;
    EXPECT_EQ(Read(), -4) << port;
    return std::pair{link.LastOpenProblem().kind, link.OpenProblemText()};
  };
  using Kind = OpenProblem::Kind;
  EXPECT_EQ(problem((dir.Path() / "ttyUSB7").string(), 19200),
            std::pair(Kind::Missing, std::string("порта нет в системе (адаптер отключён?)")));
  EXPECT_EQ(problem("../etc/passwd", 19200),
            std::pair(Kind::Missing, std::string("порта нет в системе (адаптер отключён?)")));
  EXPECT_EQ(problem(peer.SlavePath(), -5),
            std::pair(Kind::SpeedRefused, std::string("порт не принимает скорость -5")));
  // A file named as the port is no terminal: the system's own words, not a speed.
  const auto notATerminal = problem("/dev/null", 19200);
  EXPECT_EQ(notATerminal.first, Kind::Other);
  EXPECT_EQ(notATerminal.second.rfind("ошибка " + std::to_string(ENOTTY) + " (", 0), 0u)
      << notATerminal.second;
  // No port chosen: the described text says it all.
  EXPECT_EQ(problem("", 19200), std::pair(Kind::None, std::string()));
  {
    // Held by its lock file, which names the holder (where the lock folder can be written; the
    // lock on the open device says the same without a name otherwise).
    PosixSerialPort holder;
    ASSERT_EQ(holder.Open({peer.SlavePath(), 19200}), SerialPort::OpenOutcome::Ok);
    EXPECT_EQ(
        problem(peer.SlavePath(), 19200),
        std::pair(Kind::Busy, access(UucpLockFolder, W_OK) == 0
                                  ? "порт занят другой программой (процесс " + std::to_string(getpid()) + ")"
                                  : std::string("порт занят другой программой")));
  }
  // An opening that succeeds forgets the last reason.
  line.line.portName = peer.SlavePath();
  line.line.baudRate = 19200;
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(link.LastOpenProblem().kind, Kind::None);
}

// A user who may not open the device is told which group owns it. Root opens anything, so a
// child gives up root first (only when the test runs as root; otherwise the device's own
// permissions decide).
TEST_F(OpenTest, NoPermissionNamesTheDevicesGroup) {
  struct stat st {};
  ASSERT_EQ(stat(peer.SlavePath().c_str(), &st), 0);
  const group* owner = getgrgid(st.st_gid);
  const std::string groupName = owner ? owner->gr_name : std::to_string(st.st_gid);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    PosixSerialPort port;
    if (port.Open({peer.SlavePath(), 19200}) != SerialPort::OpenOutcome::OpenFailed) _exit(11);
    const OpenProblem p = port.LastOpenProblem();
    if (p.kind != OpenProblem::Kind::NoPermission) _exit(12);
    if (p.group != groupName) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: cannot drop root, 11: opened, 12: another reason, 13: another group than " << groupName;
}

TEST_F(OpenTest, NamesUnderDevAndLongNames) {
  // "pts/N" is looked up under /dev/.
  const std::string relative = peer.SlavePath().substr(std::string("/dev/").size());
  line.line.portName = relative;
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Log().back(), Line(relative, "19200 : 1 --> успешно"));
}

TEST_F(OpenTest, LongPathName) {
  const auto longName = dir.Path() / (std::string(200, 'p') + "-ttyVirtual");
  std::filesystem::create_symlink(peer.SlavePath(), longName);
  line.line.portName = longName.string();
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Log().back(), Line(longName.string(), "19200 : 1 --> успешно"));
}

// A driver that cannot do a speed keeps another one and reports success: a pseudo-terminal takes
// any speed, so this port stands in for such a driver by what it reports back.
class DriverKeeping : public PosixSerialPort {
 public:
  explicit DriverKeeping(long kept) : kept_(kept) {}

 protected:
  long DriverSpeed(int) const override { return kept_; }

 private:
  long kept_;
};

TEST(DriverTookSpeed, WithinADivisorsRoundingOnly) {
  const struct {
    std::int64_t asked, reported;
    bool taken;
  } rows[] = {
      {19200, 19200, true},   {115200, 111111, false},  // 3.5 % off
      {115200, 117647, true},                           // 2.1 % off: a 16 MHz UART's divisor
      {230400, 9600, false},  {250000, 9600, false},   {4000000, 9600, false},
      {9600, 0, false},       {0, 0, false},           {-9600, -9600, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(DriverTookSpeed(row.asked, row.reported), row.taken) << row.asked << " " << row.reported;
}

TEST_F(OpenTest, ASpeedTheDriverDidNotTakeIsARefusedOpeningWithNothingSent) {
  ModbusLink refused(log, std::make_unique<DriverKeeping>(9600));
  LinkSettings fast = line;
  fast.line.baudRate = 230400;
  std::uint8_t buffer[2];
  std::uint16_t count = 1;
  EXPECT_EQ(refused.ReadRegs(fast, 1800, count, buffer, sizeof buffer), -4);
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_EQ(refused.LastOpenProblem().kind, OpenProblem::Kind::SpeedRefused);
  EXPECT_EQ(Log(),
            (std::vector<std::string>{Line(peer.SlavePath(), "230400 : 1 --> ошибка настройки"),
                                      "причина: порт не принимает скорость 230400 (драйвер оставил 9600)"}));
  EXPECT_TRUE(peer.Requests().empty());
  // Free again, and a speed within the rounding is taken.
  EXPECT_EQ(UucpLockHolder(UucpLockFolder, peer.SlavePath()), 0);
  ModbusLink rounded(log, std::make_unique<DriverKeeping>(19600));
  EXPECT_EQ(rounded.ReadRegs(line, 1800, count, buffer, sizeof buffer), 0);
  EXPECT_EQ(peer.Requests().size(), 1u);
}

// The UUCP lock file, in a folder of the test's own: a port whose lock names a live process is
// not even opened (an opening would raise its modem lines under the holder); a lock left by a
// process that is gone is removed; a folder that cannot be written leaves the port to the locks
// on the open device.
class LockFileTest : public ::testing::Test {
 protected:
  // How often the device was opened since the last call.
  int Openings() {
    int count = 0;
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while ((n = read(watch_, events, sizeof events)) > 0)
      for (char* p = events; p < events + n;
           p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        count += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
    return count;
  }
  std::string LockText() const { return testing::ReadFile(locks.Path() / UucpLockName(peer.SlavePath())); }
  void WriteLock(const std::string& text) const {
    std::ofstream(locks.Path() / UucpLockName(peer.SlavePath())) << text;
  }
  void SetUp() override {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    ASSERT_GE(inotify_add_watch(watch_, peer.SlavePath().c_str(), IN_OPEN), 0);
  }
  void TearDown() override { close(watch_); }

  testing::PtyPeer peer;
  testing::TempDir locks;
  int watch_ = -1;
};

TEST_F(LockFileTest, AHeldPortIsNotOpenedAtAll) {
  char live[16];
  std::snprintf(live, sizeof live, "%10d\n", static_cast<int>(getppid()));
  WriteLock(live);
  PosixSerialPort port(locks.Path());
  EXPECT_EQ(port.Open({peer.SlavePath(), 19200}), SerialPort::OpenOutcome::OpenFailed);
  EXPECT_EQ(port.LastOpenProblem().kind, OpenProblem::Kind::Busy);
  EXPECT_EQ(port.LastOpenProblem().holder, getppid());
  EXPECT_EQ(Openings(), 0);
  EXPECT_EQ(LockText(), live);  // the holder's lock stays
  // A lock being written right now (no number yet) is someone's too.
  WriteLock("");
  EXPECT_EQ(port.Open({peer.SlavePath(), 19200}), SerialPort::OpenOutcome::OpenFailed);
  EXPECT_EQ(port.LastOpenProblem().kind, OpenProblem::Kind::Busy);
  EXPECT_EQ(Openings(), 0);
}

TEST_F(LockFileTest, AStaleLockIsRemovedAndOursGoesWithThePort) {
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  WriteLock(std::to_string(gone) + "\n");
  // The port named through a link is locked as the device it names.
  const auto name = locks.Path() / "ttyLinked";
  std::filesystem::create_symlink(peer.SlavePath(), name);
  EXPECT_EQ(UucpLockName(name.string()), UucpLockName(peer.SlavePath()));
  EXPECT_EQ(UucpLockName(peer.SlavePath()).rfind("LCK..pts_", 0), 0u) << UucpLockName(peer.SlavePath());
  PosixSerialPort port(locks.Path());
  ASSERT_EQ(port.Open({name.string(), 19200}), SerialPort::OpenOutcome::Ok);
  char ours[16];
  std::snprintf(ours, sizeof ours, "%10d\n", static_cast<int>(getpid()));
  EXPECT_EQ(LockText(), ours);
  EXPECT_EQ(UucpLockHolder(locks.Path(), peer.SlavePath()), getpid());
  port.Close();
  EXPECT_FALSE(std::filesystem::exists(locks.Path() / UucpLockName(peer.SlavePath())));
  // Nothing but the lock itself is left in the folder.
  std::filesystem::remove(name);
  EXPECT_TRUE(std::filesystem::is_empty(locks.Path()));
}

TEST_F(LockFileTest, AFolderThatCannotBeWrittenLeavesTheLocksOnTheDevice) {
  PosixSerialPort port(locks.Path() / "missing");
  ASSERT_EQ(port.Open({peer.SlavePath(), 19200}), SerialPort::OpenOutcome::Ok);
  EXPECT_EQ(Openings(), 1);
  PosixSerialPort second(locks.Path() / "missing");
  EXPECT_EQ(second.Open({peer.SlavePath(), 19200}), SerialPort::OpenOutcome::OpenFailed);
  EXPECT_EQ(second.LastOpenProblem().kind, OpenProblem::Kind::Busy);
}

TEST(SerialDevicePath, NamesAndPaths) {
  const std::pair<const char*, const char*> rows[] = {
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"pts/3", "/dev/pts/3"},
      {"/tmp/velmo/ttyV0", "/tmp/velmo/ttyV0"},
      {"", ""},
      {"..", ""},
      {"../etc/passwd", ""},
      {"pts/../../etc/passwd", ""},
      {"a..b", "/dev/a..b"},
  };
  for (const auto& [name, path] : rows) EXPECT_EQ(SerialDevicePath(name), path) << name;
}

// The line as the kernel holds it after opening; on a pseudo-terminal the master side reads
// the slave's settings.
struct ParityRow {
  std::uint8_t parity;
  tcflag_t cflag;  // of PARENB | PARODD | CMSPAR
};

TEST(PosixSerialPort, RawLineWithEachParity) {
  const ParityRow rows[] = {
      {0, 0}, {1, PARENB | PARODD}, {2, PARENB}, {3, PARENB | PARODD | CMSPAR}, {4, PARENB | CMSPAR}};
  for (const ParityRow& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.parity));
    testing::PtyPeer peer;
    PosixSerialPort port;
    ASSERT_EQ(port.Open({peer.SlavePath(), 19200, row.parity, true}), SerialPort::OpenOutcome::Ok);
    termios tio{};
    ASSERT_EQ(tcgetattr(peer.MasterFd(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // The pty driver always drops PARENB (a pty has no parity); the bits beside it stay.
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), row.cflag & (PARODD | CMSPAR));
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, row.parity != 0);
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  }
  testing::PtyPeer peer;
  PosixSerialPort port;
  EXPECT_EQ(port.Open({peer.SlavePath(), 19200, 5, true}), SerialPort::OpenOutcome::SetupFailed);
  EXPECT_FALSE(port.IsOpen());
}

TEST(PosixSerialPort, CloseRestoresTheLineAndReleasesThePort) {
  // A pseudo-terminal starts as a cooked terminal line: canonical input, echo, signals.
  testing::PtyPeer peer;
  termios before{};
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  PosixSerialPort port;
  ASSERT_EQ(port.Open({peer.SlavePath(), 2400, 0, true}), SerialPort::OpenOutcome::Ok);
  termios during{};
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &during), 0);
  EXPECT_EQ(during.c_lflag & ICANON, 0u);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  termios after{};
  ASSERT_EQ(tcgetattr(peer.MasterFd(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  // Neither the lock nor the exclusive mode outlives the port.
  const int other = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

TEST(PosixSerialPort, BytesPassUntranslated) {
  testing::PtyPeer peer;
  PosixSerialPort port;
  ASSERT_EQ(port.Open({peer.SlavePath(), 115200, 0, true}), SerialPort::OpenOutcome::Ok);
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(port.Write(all.data(), all.size()));
  Bytes echoed;
  std::uint8_t chunk[512];
  for (int tries = 0; tries < 200 && echoed.size() < all.size(); ++tries) {
    const ssize_t n = read(peer.MasterFd(), chunk, sizeof chunk);
    if (n > 0)
      echoed.insert(echoed.end(), chunk, chunk + n);
    else
      usleep(5000);
  }
  EXPECT_EQ(echoed, all);
  ASSERT_EQ(write(peer.MasterFd(), all.data(), all.size()), 256);
  Bytes received;
  std::uint8_t byte = 0;
  for (int tries = 0; tries < 200 && received.size() < all.size();) {
    const auto got = port.ReadByte(byte);
    ASSERT_NE(got, SerialPort::ReadOutcome::Failed);
    if (got == SerialPort::ReadOutcome::Byte)
      received.push_back(byte);
    else {
      port.WaitReadable(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
      ++tries;
    }
  }
  EXPECT_EQ(received, all);
  EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadOutcome::Nothing);
}

// The wait says whether anything came, so that a quiet line costs the link one call a pass; what
// one read brought is handed out byte by byte, and a hang-up behind it still shows once it is
// taken.
TEST(PosixSerialPort, TheWaitSaysWhetherInputCameAndAHangUpFollowsTheBytesBeforeIt) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  PosixSerialPort port;
  ASSERT_EQ(port.Open({ptsname(master), 19200, 0, true}), SerialPort::OpenOutcome::Ok);
  using Clock = std::chrono::steady_clock;

  const auto until = Clock::now() + std::chrono::milliseconds(20);
  EXPECT_FALSE(port.WaitReadable(until));
  EXPECT_GE(Clock::now(), until);
  std::uint8_t byte = 0;
  EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadOutcome::Nothing);

  const Bytes sent = FromHex("01 03 02 33 01 6D 74");
  ASSERT_EQ(write(master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  Bytes received;
  while (received.size() < sent.size() && port.WaitReadable(Clock::now() + std::chrono::seconds(5)))
    while (port.ReadByte(byte) == SerialPort::ReadOutcome::Byte) received.push_back(byte);
  EXPECT_EQ(received, sent);
  EXPECT_EQ(port.ReadByte(byte), SerialPort::ReadOutcome::Nothing);

  // Two bytes taken by one read, then the far end goes (a hang-up empties the driver's queue):
  // the second byte still comes, then the failure of a vanished port.
  ASSERT_EQ(write(master, sent.data(), 2), 2);
  usleep(20000);  // both bytes in the driver
  ASSERT_TRUE(port.WaitReadable(Clock::now() + std::chrono::seconds(5)));
  ASSERT_EQ(port.ReadByte(byte), SerialPort::ReadOutcome::Byte);
  received.assign(1, byte);
  close(master);
  EXPECT_TRUE(port.WaitReadable(Clock::now() + std::chrono::seconds(5)));
  SerialPort::ReadOutcome got = SerialPort::ReadOutcome::Nothing;
  for (int pass = 0; pass < 100; ++pass) {
    got = port.ReadByte(byte);
    if (got == SerialPort::ReadOutcome::Failed) break;
    if (got == SerialPort::ReadOutcome::Byte)
      received.push_back(byte);
    else
      EXPECT_TRUE(port.WaitReadable(Clock::now() + std::chrono::seconds(5)));
  }
  EXPECT_EQ(received, Bytes(sent.begin(), sent.begin() + 2));
  EXPECT_EQ(got, SerialPort::ReadOutcome::Failed);
  EXPECT_TRUE(port.LastFailure().portVanished);
}

}  // namespace
}  // namespace velmo
