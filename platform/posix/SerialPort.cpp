#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/posix/CustomBaud.h"
#include "platform/posix/PosixSerial.h"

namespace velmo {

namespace {

// Bxxx constant of a standard rate; 0 when the rate has none.
speed_t StandardSpeed(std::int32_t rate) {
  static constexpr struct {
    std::int32_t rate;
    speed_t constant;
  } speeds[] = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
      {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
      {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
      {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
      {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
  };
  for (const auto& speed : speeds)
    if (speed.rate == rate) return speed.constant;
  return 0;
}

bool SetParity(termios& tio, std::uint8_t parity) {
  tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
  tio.c_iflag &= ~static_cast<tcflag_t>(INPCK);
  switch (parity) {
    case 0:
      return true;
    case 1:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case 2:
      tio.c_cflag |= PARENB;
      break;
    case 3:
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 4:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      return false;
  }
  tio.c_iflag |= INPCK;
  return true;
}

// What an errno of opening (or locking) a device means to the operator.
OpenProblem OpenProblemOf(int error, const std::string& path) {
  OpenProblem problem;
  problem.systemError = error;
  switch (error) {
    case EBUSY:
      problem.kind = OpenProblem::Kind::Busy;
      break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      problem.kind = OpenProblem::Kind::Missing;
      break;
    case EACCES:
    case EPERM: {
      problem.kind = OpenProblem::Kind::NoPermission;
      // Serial devices are given to a group (dialout, uucp, tty); the user joins it.
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) {
        group buffer{};
        group* found = nullptr;
        std::vector<char> text(4096);
        if (getgrgid_r(st.st_gid, &buffer, text.data(), text.size(), &found) == 0 && found != nullptr)
          problem.group = found->gr_name;
        else
          problem.group = std::to_string(st.st_gid);
      }
      break;
    }
    default:
      problem.kind = OpenProblem::Kind::Other;
  }
  return problem;
}

// The raw 8-bit line the meter speaks: no translation in either direction, no flow control, no
// signals, reads that return at once with whatever is there.
bool RawLine(int fd, const SerialLineSettings& settings) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | IUCLC | IMAXBEL | IGNPAR);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  if (!SetParity(tio, settings.parity)) return false;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;

  const speed_t standard = StandardSpeed(settings.baudRate);
  if (standard != 0) {
    if (cfsetispeed(&tio, standard) != 0 || cfsetospeed(&tio, standard) != 0) return false;
  }
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
  if (standard == 0 && !SetCustomBaudRate(fd, settings.baudRate)) return false;
  return true;
}

// The modem lines: RTS stays low, DTR follows the setting. Pseudo-terminals and some adapters
// have no modem lines at all, so the outcome is not checked.
void SetModemLines(int fd, const SerialLineSettings& settings) {
  int lines = TIOCM_RTS | (settings.dtr ? 0 : TIOCM_DTR);
  (void)ioctl(fd, TIOCMBIC, &lines);
  if (settings.dtr) {
    int dtr = TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIS, &dtr);
  }
}

// Whether the device is a slot of the kernel's UART driver with no UART found behind it: the
// kernel registers its legacy ports (ttyS0..ttyS3) whether or not the hardware is there, and
// gives such a slot the port type 0 (PORT_UNKNOWN). Only the UART driver's ttys have the type in
// sysfs; the ioctl that also tells it reports 0 for every USB adapter as well.
bool EmptyUartSlot(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path device = std::filesystem::canonical(path, ec);
  if (ec) return false;
  std::ifstream type("/sys/class/tty/" + device.filename().native() + "/type");
  std::string value;
  return type >> value && value == "0";
}

}  // namespace

std::string SerialDevicePath(const std::string& name) {
  if (name.empty()) return {};
  if (name.front() == '/') return name;
  // A relative name stays under /dev/: "pts/3" is fine, "../home/x" is not.
  std::string_view rest = name;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "..") return {};
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return "/dev/" + name;
}

PosixSerialPort::~PosixSerialPort() { Close(); }

SerialPort::OpenOutcome PosixSerialPort::Open(const SerialLineSettings& settings) {
  Close();
  failure_ = {};
  openProblem_ = {};
  const std::string path = SerialDevicePath(settings.portName);
  if (path.empty()) {
    // No port chosen says nothing more than the described text; a name that leaves /dev does.
    if (!settings.portName.empty()) openProblem_.kind = OpenProblem::Kind::Missing;
    return OpenOutcome::OpenFailed;
  }
  // A port another program holds is left unopened: opening it would raise its modem lines under
  // the holder. Where the lock folder cannot be written the locks below still keep the port ours.
  if (lock_.Take(lockFolder_, path) == UucpLock::Outcome::Held) {
    openProblem_.kind = OpenProblem::Kind::Busy;
    openProblem_.holder = lock_.Holder() > 0 ? lock_.Holder() : 0;
    return OpenOutcome::OpenFailed;
  }
  if (EmptyUartSlot(path)) {
    openProblem_.kind = OpenProblem::Kind::NoDevice;
    lock_.Release();
    return OpenOutcome::OpenFailed;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    openProblem_ = OpenProblemOf(errno, path);
    lock_.Release();
    return OpenOutcome::OpenFailed;
  }
  // Exclusive use: the advisory lock is what other serial programs honour (and what still holds
  // against root, which TIOCEXCL does not stop). The lock comes first so that a port held by
  // someone else is left exactly as it was.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    openProblem_ = OpenProblemOf(errno == EWOULDBLOCK ? EBUSY : errno, path);
    ::close(fd);
    lock_.Release();
    return OpenOutcome::OpenFailed;
  }
  (void)ioctl(fd, TIOCEXCL);
  fd_ = fd;
  struct stat held {};
  if (fstat(fd_, &held) == 0) {
    path_ = path;
    heldNodeDevice_ = held.st_dev;
    heldNode_ = held.st_ino;
    heldDevice_ = held.st_rdev;
  }
  // What the port was set to before us, put back on Close: a terminal or an adapter that
  // another program set up is not left raw at our speed.
  savedValid_ = tcgetattr(fd_, &saved_) == 0;
  if (!SetupLine(settings)) {
    Close();
    return OpenOutcome::SetupFailed;
  }
  return OpenOutcome::Ok;
}

bool PosixSerialPort::SetupLine(const SerialLineSettings& settings) {
  errno = 0;  // a rate refused by our own check leaves none, and an earlier one is not the reason
  if (!RawLine(fd_, settings)) {
    // Not a terminal at all (a file named as the port) is no matter of speed.
    openProblem_.kind = errno == ENOTTY ? OpenProblem::Kind::Other : OpenProblem::Kind::SpeedRefused;
    openProblem_.systemError = errno;
    return false;
  }
  // A driver that cannot do the speed keeps another one and says nothing: the request would go
  // out at the wrong speed. Only what it reports back tells.
  const long reported = DriverSpeed(fd_);
  if (reported >= 0 && !DriverTookSpeed(settings.baudRate, reported)) {
    openProblem_.kind = OpenProblem::Kind::SpeedRefused;
    openProblem_.driverSpeed = reported;
    return false;
  }
  SetModemLines(fd_, settings);
  return true;
}

long PosixSerialPort::DriverSpeed(int fd) const { return DriverOutputSpeed(fd); }

bool PosixSerialPort::DeviceReplaced() const {
  if (fd_ < 0 || path_.empty()) return false;
  // An adapter pulled out takes its node under /dev with it; plugged in again it gets a new
  // node, under the same name (or a link of that name now leads to it), while the descriptor
  // still holds the old one and gets nothing but EIO from it.
  struct stat now {};
  if (::stat(path_.c_str(), &now) != 0) return true;
  return now.st_dev != heldNodeDevice_ || now.st_ino != heldNode_ || now.st_rdev != heldDevice_;
}

void PosixSerialPort::Close() {
  unwritten_.clear();
  head_ = tail_ = 0;
  if (fd_ < 0) return;
  if (savedValid_) (void)tcsetattr(fd_, TCSANOW, &saved_);
  savedValid_ = false;
  (void)ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // releases the lock too
  fd_ = -1;
  path_.clear();
  lock_.Release();
}

bool PosixSerialPort::Fail(int error, bool vanished) {
  failure_.systemError = error;
  // EIO is what a tty whose device went away (or whose far end hung up) returns from then on;
  // ENXIO and ENODEV come from a device node whose driver is gone.
  failure_.portVanished = vanished || error == EIO || error == ENXIO || error == ENODEV;
  return false;
}

SerialPort::ReadOutcome PosixSerialPort::ReadByte(std::uint8_t& byte) {
  if (head_ < tail_) {
    byte = input_[head_++];
    return ReadOutcome::Byte;
  }
  if (fd_ < 0) {
    Fail(EBADF, false);
    return ReadOutcome::Failed;
  }
  // Everything the driver holds, up to the buffer's size, in one call: a reply comes in one
  // piece or a few, and each byte of it would otherwise cost a call of its own.
  head_ = tail_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, input_.data(), input_.size());
    if (n > 0) {
      tail_ = static_cast<std::size_t>(n);
      byte = input_[head_++];
      return ReadOutcome::Byte;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadOutcome::Nothing;
      Fail(errno, false);
      return ReadOutcome::Failed;
    }
    break;
  }
  // With VMIN = VTIME = 0 a read of nothing returns 0, and so does a port that went away (an
  // unplugged adapter, the far end of a pseudo-terminal closed); only poll() tells them apart.
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    Fail(EIO, true);
    return ReadOutcome::Failed;
  }
  return ReadOutcome::Nothing;
}

bool PosixSerialPort::WaitReadable(std::chrono::steady_clock::time_point until) {
  if (head_ < tail_ || fd_ < 0) return true;
  // The time left, to the nanosecond: a whole-millisecond time-out would wake up to a
  // millisecond late on every pass. A moment already past still looks once.
  const auto left = std::max(
      std::chrono::nanoseconds::zero(),
      std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now()));
  const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                         static_cast<long>(left.count() % 1000000000)};
  pollfd p{fd_, POLLIN, 0};
  // Input, a hang-up or an error are for ReadByte to take and tell; a signal (-1) lets it look.
  return ::ppoll(&p, 1, &timeout, nullptr) != 0;
}

bool PosixSerialPort::Write(const std::uint8_t* data, std::size_t length) {
  if (fd_ < 0) return Fail(EBADF, false);
  // The kernel's output buffer takes a whole request at once; only a line that is held (flow
  // held by a driver, a full buffer) leaves part of it for WaitWritten.
  unwritten_.assign(data, data + length);
  return HandOver() != WriteProgress::Failed;
}

SerialPort::WriteProgress PosixSerialPort::HandOver() {
  while (!unwritten_.empty()) {
    const ssize_t n = ::write(fd_, unwritten_.data(), unwritten_.size());
    if (n > 0) {
      unwritten_.erase(unwritten_.begin(), unwritten_.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WriteProgress::Pending;
    unwritten_.clear();
    Fail(n < 0 && errno != 0 ? errno : EIO, false);
    return WriteProgress::Failed;
  }
  return WriteProgress::Written;
}

SerialPort::WriteProgress PosixSerialPort::WaitWritten(std::chrono::steady_clock::time_point until) {
  if (unwritten_.empty()) return WriteProgress::Written;
  if (fd_ < 0) {
    unwritten_.clear();
    Fail(EBADF, false);
    return WriteProgress::Failed;
  }
  for (;;) {
    const WriteProgress progress = HandOver();
    if (progress != WriteProgress::Pending) return progress;
    const auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return WriteProgress::Pending;
    const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                           static_cast<long>(left.count() % 1000000000)};
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::ppoll(&p, 1, &timeout, nullptr);
    if (ready <= 0) continue;  // the time is up (or a signal): one more try, then Pending
    if ((p.revents & POLLOUT) == 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      // Let write() say why; a device that only hangs up has gone away.
      const ssize_t again = ::write(fd_, unwritten_.data(), unwritten_.size());
      if (again > 0) {
        unwritten_.erase(unwritten_.begin(), unwritten_.begin() + again);
        continue;
      }
      const int error = again < 0 ? errno : 0;
      unwritten_.clear();
      if (error != 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
        Fail(error, false);
      else
        Fail(EIO, true);
      return WriteProgress::Failed;
    }
  }
}

void PosixSerialPort::AbandonWrite() {
  unwritten_.clear();
  if (fd_ >= 0) (void)tcflush(fd_, TCOFLUSH);
}

std::unique_ptr<SerialPort> MakeSystemSerialPort() { return std::make_unique<PosixSerialPort>(); }

}  // namespace velmo
