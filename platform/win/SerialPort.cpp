#include "platform/SerialPort.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "platform/SleepUntil.h"
#include "platform/win/WideText.h"

namespace velmo {

namespace {

// The driver's queues: a whole request or reply of the meter fits with room to spare.
constexpr DWORD DriverBufferBytes = 2000;

// "\\.\COM12" from "COM12": the device namespace, which also serves the ports above COM9. A name
// given in that form already is taken as it is; any other name with a separator is no port.
std::wstring SerialDevicePath(const std::string& name) {
  if (name.empty()) return {};
  if (name.rfind("\\\\.\\", 0) == 0) return WideFromUtf8(name);
  if (name.find_first_of("\\/") != std::string::npos) return {};
  return L"\\\\.\\" + WideFromUtf8(name);
}

// Errors after which the handle is no use any more: the adapter was unplugged or its driver
// went away, so only a new opening can help.
bool MeansPortVanished(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
      return true;
    default:
      return false;
  }
}

// What CreateFile's error means to the operator. A COM port is opened without sharing, so a
// port that another program holds answers "access denied".
OpenProblem OpenProblemOf(DWORD error) {
  OpenProblem problem;
  problem.systemError = static_cast<int>(error);
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      problem.kind = OpenProblem::Kind::Busy;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      problem.kind = OpenProblem::Kind::Missing;
      break;
    default:
      problem.kind = OpenProblem::Kind::Other;
  }
  return problem;
}

class WinSerialPort : public SerialPort {
 public:
  ~WinSerialPort() override { Close(); }

  OpenOutcome Open(const SerialLineSettings& settings) override {
    Close();
    failure_ = {};
    openProblem_ = {};
    const std::wstring path = SerialDevicePath(settings.portName);
    if (path.empty()) {
      if (!settings.portName.empty()) openProblem_.kind = OpenProblem::Kind::Missing;
      return OpenOutcome::OpenFailed;
    }
    // No sharing: the port is ours alone until we close it. Overlapped, so that a write can
    // go on while the link waits in its own way (a held line must not freeze the window); the
    // reads wait for their end at once, as synchronous ones would.
    handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      failure_.systemError = static_cast<int>(GetLastError());
      openProblem_ = OpenProblemOf(static_cast<DWORD>(failure_.systemError));
      return OpenOutcome::OpenFailed;
    }
    readEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (readEvent_ == nullptr || writeEvent_ == nullptr) {
      failure_.systemError = static_cast<int>(GetLastError());
      Release();
      return OpenOutcome::OpenFailed;
    }
    if (!SetupComm(handle_, DriverBufferBytes, DriverBufferBytes)) {
      failure_.systemError = static_cast<int>(GetLastError());
      Release();
      return OpenOutcome::OpenFailed;
    }
    // What the port was set to before us, put back on Close.
    savedValid_ = GetCommState(handle_, &savedState_) && GetCommTimeouts(handle_, &savedTimeouts_);
    if (!savedValid_ || !SetupLine(settings)) {
      failure_.systemError = static_cast<int>(GetLastError());
      openProblem_.kind = OpenProblem::Kind::SpeedRefused;
      openProblem_.systemError = failure_.systemError;
      Close();
      return OpenOutcome::SetupFailed;
    }
    return OpenOutcome::Ok;
  }

  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

  // A handle whose adapter was pulled out (and perhaps plugged in again: the port's name then
  // leads to a new device) answers every request with one of the errors of a vanished port;
  // asking the driver for its counters costs one call (the line's error flags it clears are
  // cleared by every read as well).
  bool DeviceReplaced() const override {
    if (!IsOpen()) return false;
    DWORD errors = 0;
    COMSTAT status{};
    return !ClearCommError(handle_, &errors, &status) && MeansPortVanished(GetLastError());
  }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    AbandonWrite();
    if (savedValid_) {
      (void)SetCommState(handle_, &savedState_);
      (void)SetCommTimeouts(handle_, &savedTimeouts_);
    }
    Release();
  }

  ReadOutcome ReadByte(std::uint8_t& byte) override {
    if (head_ == tail_) {
      if (!IsOpen()) {
        Fail(ERROR_INVALID_HANDLE);
        return ReadOutcome::Failed;
      }
      // Everything the driver holds, in one call; with nothing there, nothing to wait for.
      DWORD errors = 0;
      COMSTAT status{};
      if (!ClearCommError(handle_, &errors, &status)) {
        Fail(GetLastError());
        return ReadOutcome::Failed;
      }
      if (status.cbInQue == 0) return ReadOutcome::Nothing;
      if (!Fill(std::min<DWORD>(status.cbInQue, static_cast<DWORD>(buffer_.size()))))
        return ReadOutcome::Failed;
      if (head_ == tail_) return ReadOutcome::Nothing;
    }
    byte = buffer_[head_++];
    return ReadOutcome::Byte;
  }

  bool WaitReadable(std::chrono::steady_clock::time_point until) override {
    if (head_ != tail_ || !IsOpen()) return true;
    // The driver counts its read time-out in whole milliseconds: rounded up, so that the wait
    // does not end before `until`.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return true;
    const int timeoutMs = static_cast<int>(std::min<long long>(left, 60000));
    // A read of one byte that returns with the first byte to arrive or after timeoutMs, whichever
    // comes first, asleep meanwhile. The byte it brings is kept for ReadByte. A failure is left
    // for ReadByte to find and report.
    if (readTimeoutMs_ != timeoutMs) {
      COMMTIMEOUTS timeouts = Timeouts(static_cast<DWORD>(timeoutMs));
      if (!SetCommTimeouts(handle_, &timeouts)) {
        SleepUntil(until);
        return true;
      }
      readTimeoutMs_ = timeoutMs;
    }
    return !Fill(1) || head_ != tail_;
  }

  bool Write(const std::uint8_t* data, std::size_t length) override {
    if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
    AbandonWrite();
    // The driver reads the bytes from here until the write has ended.
    writeBuffer_.assign(data, data + length);
    writeOverlapped_ = OVERLAPPED{};
    writeOverlapped_.hEvent = writeEvent_;
    if (WriteFile(handle_, writeBuffer_.data(), static_cast<DWORD>(length), nullptr, &writeOverlapped_))
      return true;
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) return Fail(error);
    writePending_ = true;
    return true;
  }

  WriteProgress WaitWritten(std::chrono::steady_clock::time_point until) override {
    if (!writePending_) return WriteProgress::Written;
    // Whole milliseconds rounded up, so that the wait does not end before `until`.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    (void)WaitForSingleObject(writeEvent_, static_cast<DWORD>(std::clamp<long long>(left, 0, 60000)));
    DWORD written = 0;
    if (GetOverlappedResult(handle_, &writeOverlapped_, &written, FALSE)) {
      writePending_ = false;
      return WriteProgress::Written;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return WriteProgress::Pending;
    writePending_ = false;
    Fail(error);
    return WriteProgress::Failed;
  }

  void AbandonWrite() override {
    if (!writePending_) return;
    // Ends the write and empties the driver's output queue; the driver has let go of the buffer
    // once the write reports its end.
    (void)CancelIoEx(handle_, &writeOverlapped_);
    (void)PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
    DWORD written = 0;
    (void)GetOverlappedResult(handle_, &writeOverlapped_, &written, TRUE);
    writePending_ = false;
  }

  SerialFailure LastFailure() const override { return failure_; }
  OpenProblem LastOpenProblem() const override { return openProblem_; }

 private:
  static COMMTIMEOUTS Timeouts(DWORD readTimeoutMs) {
    COMMTIMEOUTS timeouts{};
    // Interval 0, multiplier 0, constant N: a read returns once it has the bytes it asked for
    // or after N ms. Asking for no more than the driver holds returns at once; asking for one
    // byte is a wait for input that sleeps.
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = readTimeoutMs;
    // No write time-out: the link gives a held line its time and abandons the write after it.
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return timeouts;
  }

  bool SetupLine(const SerialLineSettings& settings) {
    if (settings.baudRate <= 0 || settings.parity > SPACEPARITY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    DCB dcb = savedState_;
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    // Raw binary line, no flow control of any kind, no character replacement or stripping, no
    // abort on error; DTR and RTS under our control, both low until DTR is raised below.
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = settings.parity;  // NOPARITY 0 ... SPACEPARITY 4, the same numbers
    dcb.StopBits = ONESTOPBIT;
    if (!SetCommState(handle_, &dcb)) return false;
    // Some drivers take a speed they cannot do and keep another one: what the port reports
    // back tells. A driver that reports nothing is taken at its word.
    DCB taken{};
    taken.DCBlength = sizeof taken;
    if (GetCommState(handle_, &taken) && taken.BaudRate != 0 &&
        !DriverTookSpeed(settings.baudRate, static_cast<std::int64_t>(taken.BaudRate))) {
      openProblem_.driverSpeed = static_cast<std::int64_t>(taken.BaudRate);
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    COMMTIMEOUTS timeouts = Timeouts(static_cast<DWORD>(InitialReadTimeoutMs));
    if (!SetCommTimeouts(handle_, &timeouts)) return false;
    readTimeoutMs_ = InitialReadTimeoutMs;
    // Some adapters and every pseudo-terminal have no DTR line; the outcome is not checked.
    (void)EscapeCommFunction(handle_, settings.dtr ? SETDTR : CLRDTR);
    head_ = tail_ = 0;
    return true;
  }

  // Reads up to `want` bytes into the empty buffer with the time-outs in force, and waits for
  // the read to end.
  bool Fill(DWORD want) {
    head_ = tail_ = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent_;
    if (!ReadFile(handle_, buffer_.data(), want, nullptr, &overlapped)) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) return Fail(error);
    }
    DWORD got = 0;
    if (!GetOverlappedResult(handle_, &overlapped, &got, TRUE)) return Fail(GetLastError());
    tail_ = got;
    return true;
  }

  bool Fail(DWORD error) {
    failure_.systemError = static_cast<int>(error);
    failure_.portVanished = MeansPortVanished(error);
    return false;
  }

  void Release() {
    AbandonWrite();
    CloseHandle(handle_);
    for (HANDLE* event : {&readEvent_, &writeEvent_}) {
      if (*event != nullptr) CloseHandle(*event);
      *event = nullptr;
    }
    handle_ = INVALID_HANDLE_VALUE;
    savedValid_ = false;
    head_ = tail_ = 0;
    readTimeoutMs_ = -1;
  }

  static constexpr int InitialReadTimeoutMs = 10;

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE readEvent_ = nullptr, writeEvent_ = nullptr;  // manual-reset, one for each direction
  // The write under way: its bytes and its state stay here until it has ended.
  std::vector<std::uint8_t> writeBuffer_;
  OVERLAPPED writeOverlapped_{};
  bool writePending_ = false;
  DCB savedState_{};
  COMMTIMEOUTS savedTimeouts_{};
  bool savedValid_ = false;
  int readTimeoutMs_ = -1;
  SerialFailure failure_;
  OpenProblem openProblem_;
  // What the last read brought and ReadByte has not handed out yet: buffer_[head_, tail_).
  std::array<std::uint8_t, DriverBufferBytes> buffer_{};
  DWORD head_ = 0, tail_ = 0;
};

}  // namespace

std::unique_ptr<SerialPort> MakeSystemSerialPort() { return std::make_unique<WinSerialPort>(); }

}  // namespace velmo
