#include "modbus/ModbusLink.h"

#include <algorithm>
#include <chrono>

#include "common/FlagScope.h"
#include "common/OperationLog.h"
#include "common/Unicode.h"
#include "modbus/OpenProblemText.h"
#include "modbus/ReplyReader.h"
#include "platform/SleepUntil.h"

namespace velmo {

namespace {

using Clock = std::chrono::steady_clock;

// The window's messages are processed at least this often. Every wait ends by this long after
// the last pass, counted from that pass (not from when the wait starts), so the work between
// two passes does not add to the interval.
constexpr auto PumpInterval = std::chrono::milliseconds(5);

// A transaction started while another one waits (a window message handled inside the wait) is
// refused as interrupted: the buffers belong to the one already running.
constexpr ResultCode LinkBusy = results::Interrupted;

using results::BadParameter;
using results::NoReply;
using results::PortNotOpen;
using results::PortReadFailed;
using results::PortWriteFailed;
using results::ReceiveOverflow;

}  // namespace

ModbusLink::ModbusLink(OperationLog& log, std::unique_ptr<SerialPort> port)
    : log_(log), port_(std::move(port)) {}

ModbusLink::~ModbusLink() { Close(); }

ModbusLink::HooksScope::HooksScope(ModbusLink& link, Hooks hooks) : link_(link), other_(std::move(hooks)) {
  Exchange();
}

ModbusLink::HooksScope::~HooksScope() { Exchange(); }

void ModbusLink::HooksScope::Exchange() {
  std::swap(link_.ProcessMessages, other_.processMessages);
  std::swap(link_.StopRequested, other_.stopRequested);
  std::swap(link_.AttemptStarting, other_.attemptStarting);
  std::swap(link_.RequestEnded, other_.requestEnded);
}

void ModbusLink::Close() {
  // Never from under a transaction that waits on the port (a window message processed inside its
  // wait): it ends first, and whoever closes the port after it does so then.
  if (busy_) return;
  if (port_) port_->Close();
}

bool ModbusLink::IsOpen() const { return port_ && port_->IsOpen(); }

ResultCode ModbusLink::ReadRegs(const LinkSettings& settings, std::uint16_t firstRegister,
                                std::uint16_t& count, std::uint8_t* buffer, std::size_t capacity) {
  if (busy_) return LinkBusy;
  FlagScope busy(busy_);
  const std::uint8_t to = settings.address;
  request_ = rtu::ReadRequest(to, firstRegister, count);
  ResultCode result = Transact(settings);
  if (result) return Finish(result);
  std::span<const std::uint8_t> data;
  result = rtu::CheckReadReply(reader_.Reply(), to, data);
  if (result) return Finish(result);
  const std::size_t copied = std::min(data.size(), capacity);
  if (copied > 0) std::copy_n(data.begin(), copied, buffer);
  count = static_cast<std::uint16_t>(copied);
  return Finish(0);
}

ResultCode ModbusLink::WriteRegs(const LinkSettings& settings, std::uint16_t firstRegister,
                                 std::uint16_t count, const std::uint8_t* data) {
  if (busy_) return LinkBusy;
  // The byte count travels in one byte; a larger count cannot be said in one frame.
  if (count > MaxWriteCount) return BadParameter;
  FlagScope busy(busy_);
  request_ = rtu::WriteRequest(settings.address, firstRegister, count, data);
  ResultCode result = Transact(settings);
  if (!result) result = rtu::CheckWriteReply(reader_.Reply(), request_);
  return Finish(result);
}

ResultCode ModbusLink::Finish(ResultCode result) {
  // A good frame that answers something else: the last attempt got that answer.
  if (!attempts_.empty() && attempts_.back().result == 0) attempts_.back().result = result;
  if (RequestEnded)
    RequestEnded(std::span<const std::uint8_t>(request_.data(), request_.size() - 2), result, attemptsMade_);
  return result;
}

ResultCode ModbusLink::OpenLink(const SerialLineSettings& line) {
  if (busy_) return LinkBusy;
  FlagScope busy(busy_);
  return OpenComPort(line);
}

ResultCode ModbusLink::OpenComPort(const SerialLineSettings& wanted) {
  reopenUsed_ = false;
  adapterLost_ = false;
  if (port_->IsOpen()) {
    // The port stays open from run to run while the operator's choice stays the same. Another
    // port or speed chosen is opened anew: talking on over the old one would configure a meter
    // the operator did not choose.
    if (wanted == openSettings_) {
      if (!port_->DeviceReplaced()) return 0;
      return Reopen(wanted, "адаптер отключался");
    }
    port_->Close();
  }
  return OpenPort(wanted);
}

ResultCode ModbusLink::OpenPort(const SerialLineSettings& wanted) {
  const std::string prefix = "открытие порта " + EscapeControls(wanted.portName) + " : " +
                             std::to_string(wanted.baudRate) + " : " + (wanted.dtr ? "1" : "0") + " --> ";
  openProblem_ = {};
  triedSpeed_ = wanted.baudRate;
  switch (port_->Open(wanted)) {
    case SerialPort::OpenOutcome::Ok:
      // Said once per port and log file: the same port opened again after a run let it go
      // echoes as it did.
      if (wanted.portName != openSettings_.portName) echoToldIn_.clear();
      openSettings_ = wanted;
      log_.WriteLog(prefix + "успешно");
      return 0;
    case SerialPort::OpenOutcome::OpenFailed:
      return OpenFailed(prefix + "ошибка открытия");
    case SerialPort::OpenOutcome::SetupFailed:
      break;
  }
  return OpenFailed(prefix + "ошибка настройки");
}

ResultCode ModbusLink::Reopen(const SerialLineSettings& line, const std::string& why) {
  reopenUsed_ = true;
  log_.WriteLog("порт " + EscapeControls(line.portName) + ": " + why + ", порт открывается заново");
  port_->Close();
  const ResultCode opened = OpenPort(line);
  // A port that is not there (or answers its opening as a vanished one does) is the adapter still
  // out; a port held by another program or refused to the user says so in its own words.
  const OpenProblem::Kind kind = openProblem_.kind;
  if (opened && kind != OpenProblem::Kind::Busy && kind != OpenProblem::Kind::NoPermission &&
      kind != OpenProblem::Kind::SpeedRefused) {
    adapterLost_ = true;
    lostPort_ = line.portName;
  }
  return opened;
}

bool ModbusLink::ReopenAfterVanish(const SerialLineSettings& line, ResultCode& result) {
  mayReopen_ = false;
  portVanished_ = false;
  const ResultCode opened = Reopen(line, "адаптер отключался (" + ResultText(result) + ")");
  if (!opened) return true;
  result = opened;
  return false;
}

ResultCode ModbusLink::OpenFailed(const std::string& line) {
  openProblem_ = port_->LastOpenProblem();
  port_->Close();
  log_.WriteLog(line);
  // The described line stays as it is; why, as far as the system says, follows on its own line.
  const std::string why = OpenProblemText();
  if (!why.empty()) log_.WriteLog("причина: " + why);
  return PortNotOpen;
}

std::string ModbusLink::OpenProblemText() const {
  if (adapterLost_) return LostAdapterText();
  return velmo::OpenProblemText(openProblem_, triedSpeed_);
}

std::string ModbusLink::LostAdapterText() const {
  return adapterLost_ ? velmo::LostAdapterText(lostPort_) : std::string();
}

ResultCode ModbusLink::Transact(const LinkSettings& settings) {
  attemptsMade_ = 0;
  attempts_.clear();
  reader_.Start({});
  const bool kept = port_->IsOpen() && settings.line == openSettings_;
  const ResultCode opened = OpenComPort(settings.line);
  if (opened) return opened;
  // A port opened by this very transaction has shown its device there a moment ago.
  mayReopen_ = kept && !reopenUsed_;
  portVanished_ = false;
  const ResultCode result = Exchange(settings);
  // A port whose device went away (an unplugged adapter) and did not come back at its new
  // opening is of no use any more: the run that met it fails, and the next one opens it again.
  if (portVanished_) {
    port_->Close();
    adapterLost_ = true;
    lostPort_ = settings.line.portName;
  }
  return result;
}

void ModbusLink::NoteFailure() {
  if (port_->LastFailure().portVanished) portVanished_ = true;
}

ResultCode ModbusLink::Exchange(const LinkSettings& settings) {
  const LinkWaits& waits = settings.waits;
  ResultCode result = NoReply;
  rtu::Frame drained;
  // The attempt goes out once more over the port opened anew: the same attempt to the one who
  // counts them, one more send in the record.
  bool again = false;
  for (int attempt = 0; attempt < waits.attemptCount; ++attempt) {
    DrainInput(drained);
    if (waits.linkPauses > 0) Pause(100);
    // The last moment a stop can take effect before this attempt: once the request starts
    // going out, it is finished and its reply awaited.
    if (StopRequested && StopRequested()) return results::Interrupted;
    ++attemptsMade_;
    if (AttemptStarting && !again) AttemptStarting(attempt + 1);
    again = false;
    AttemptFrames& frames = attempts_.emplace_back();
    frames.drained = std::move(drained);
    drained.clear();
    frames.sent = request_;
    frames.sentAt = Clock::now();
    result = Send();
    if (result) {
      frames.result = result;
      frames.endedAt = Clock::now();
      if (!(portVanished_ && mayReopen_) || !ReopenAfterVanish(settings.line, result)) return result;
      again = true;
      --attempt;
      continue;
    }
    result = ReceiveFrame(waits, LineMicros(openSettings_, request_.size()));
    attempts_.back().result = result;
    if (portVanished_ && mayReopen_) {
      if (!ReopenAfterVanish(settings.line, result)) return result;
      again = true;
      --attempt;
      continue;
    }
    // Exceptions 1 to 9 are the meter's considered answer; asking again changes nothing.
    if (!result || (result.IsMeterException() && result.ExceptionCode() >= 1 && result.ExceptionCode() <= 9))
      return result;
    if (waits.linkPauses > 0) Pause(200);
  }
  return result;
}

ResultCode ModbusLink::Send() {
  const auto failed = [this] {
    NoteFailure();
    const SerialFailure failure = port_->LastFailure();
    return failure.systemError != 0 ? ResultCode::SystemError(failure.systemError) : PortWriteFailed;
  };
  if (!port_->Write(request_.data(), request_.size())) return failed();
  // The driver takes a request at once unless the line is held (flow control, a stuck driver).
  // A held line gets the time a write has always been given, 250 ms a byte plus 100 ms, with the
  // window's messages processed meanwhile; a request still not taken by then is dropped and the
  // transaction ends: asking again over a held line would only hold the operator longer.
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(250 * static_cast<long long>(request_.size()) + 100);
  for (;;) {
    switch (port_->WaitWritten(std::min(deadline, lastPump_ + PumpInterval))) {
      case SerialPort::WriteProgress::Written:
        return 0;
      case SerialPort::WriteProgress::Failed:
        return failed();
      case SerialPort::WriteProgress::Pending:
        break;
    }
    if (Clock::now() >= deadline) {
      port_->AbandonWrite();
      return PortWriteFailed;
    }
    PumpMessages();
  }
}

void ModbusLink::DrainInput(rtu::Frame& drained) {
  std::uint8_t byte = 0;
  // Bounded: a line that never stops talking must not keep the record growing.
  while (port_->ReadByte(byte) == SerialPort::ReadOutcome::Byte)
    if (drained.size() < rtu::MaxReply) drained.push_back(byte);
}

ResultCode ModbusLink::ReceiveFrame(const LinkWaits& waits, long long sendingMicros) {
  reader_.Start(request_);
  // The driver takes the request at once, long before it is on the line; the meter cannot
  // start its answer before it has heard the last byte, so the first-byte time-out counts from
  // then (at 2400 bit/s a write of 123 registers takes over a second to go out).
  const auto firstByte = Clock::now() + std::chrono::microseconds(sendingMicros) +
                         std::chrono::milliseconds(waits.firstByteTimeout);
  auto deadline = firstByte;
  bool complete = false;
  // Whether input may be there: after a wait that ended with nothing come, the next pass waits
  // again at once, so that a quiet line costs one wait a pass and no read.
  bool mayRead = true;
  while (Clock::now() < deadline) {
    PumpMessages();
    if (!mayRead) {
      mayRead = port_->WaitReadable(std::min(deadline, lastPump_ + PumpInterval));
      continue;
    }
    std::uint8_t byte = 0;
    const SerialPort::ReadOutcome got = port_->ReadByte(byte);
    if (got == SerialPort::ReadOutcome::Failed) {
      NoteFailure();
      attempts_.back().endedAt = Clock::now();
      return PortReadFailed;
    }
    if (got == SerialPort::ReadOutcome::Nothing) {
      mayRead = port_->WaitReadable(std::min(deadline, lastPump_ + PumpInterval));
      continue;
    }
    AttemptFrames& frames = attempts_.back();
    if (frames.received.empty()) frames.firstByteAt = Clock::now();
    frames.received.push_back(byte);
    const rtu::ReplyReader::State state = reader_.Push(byte);
    if (state == rtu::ReplyReader::State::Complete) {
      complete = true;
      PumpMessages();
      break;
    }
    if (state == rtu::ReplyReader::State::Overflow) {
      frames.endedAt = Clock::now();
      return ReceiveOverflow;
    }
    if (state == rtu::ReplyReader::State::EchoDropped) {
      // The echo's last byte left the line with the request's: the meter's answer may take the
      // whole first-byte time from here.
      deadline = std::max(firstByte, Clock::now() + std::chrono::milliseconds(waits.firstByteTimeout));
      TellEcho();
      continue;
    }
    // Every byte, a leading 0xFF included, gives the next one the inter-byte time-out: a reply
    // ends when the line falls silent for that long.
    deadline = Clock::now() + std::chrono::milliseconds(waits.interByteTimeout);
  }
  if (!complete) reader_.EndAtSilence();
  attempts_.back().endedAt = Clock::now();
  attempts_.back().echo = reader_.EchoLength();
  if (reader_.EchoLength() > 0) TellEcho();
  const ResultCode result = rtu::CheckReply(reader_.Reply());
  if (!result && waits.linkPauses > 0) Pause(waits.successPause);
  return result;
}

// Once per opened port and log file: an operator who sees it knows why the line carries every
// request twice. A quiet probe (the log's file off) does not use it up, and a series that goes on
// past midnight says it again in the new day's log.
void ModbusLink::TellEcho() {
  if (!log_.LogToFile) return;
  const std::filesystem::path file = log_.LogFile();
  if (echoToldIn_ == file) return;
  echoToldIn_ = file;
  log_.WriteLog("адаптер возвращает эхо запроса, эхо отбрасывается");
}

void ModbusLink::PumpMessages() {
  lastPump_ = Clock::now();
  if (ProcessMessages) ProcessMessages();
}

void ModbusLink::Pause(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    PumpMessages();
    if (Clock::now() >= deadline) break;
    SleepUntil(std::min(deadline, lastPump_ + PumpInterval));
  }
}

}  // namespace velmo
