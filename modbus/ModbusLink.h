#pragma once
// Modbus RTU transactions (function 3, read holding registers; function 16, write multiple
// registers) over one serial port: the timing, the attempts, the pauses and the message pumping.
// What goes into a frame and what a reply says is modbus/RtuFrame. One object for the whole
// program: it owns the port; the line, the address and the waits come with each call. Every wait processes
// pending window messages through ProcessMessages, so the window stays responsive on its own thread. A line
// whose adapter gives back every request before the meter's reply (two-wire RS-485 without echo suppression)
// works as any other: the echo is dropped (modbus/ReplyReader) and the log says so once for each opening of
// the port.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/ResultText.h"
#include "modbus/LinkSettings.h"
#include "modbus/ReplyReader.h"
#include "modbus/RtuFrame.h"
#include "platform/SerialPort.h"

namespace velmo {

class OperationLog;

class ModbusLink {
 public:
  explicit ModbusLink(OperationLog& log, std::unique_ptr<SerialPort> port = MakeSystemSerialPort());
  ~ModbusLink();

  // Every transaction goes out on the line, to the address and with the waits of the caller's
  // settings; the link keeps nothing of them but the open port.
  //
  // Reads `count` registers (1..127; only the low byte is sent) from firstRegister into buffer.
  // On success count holds the number of data bytes received and the buffer holds them
  // unchanged, byte for byte as they came off the wire. The reply's byte count N is not compared
  // with the registers asked for; a reply that announces more than `capacity` bytes gives its
  // first `capacity` bytes, count = that number, and 0: never more than `capacity` bytes are
  // written to buffer. A reply that announces more bytes than it carries gives -3.
  ResultCode ReadRegs(const LinkSettings& settings, std::uint16_t firstRegister, std::uint16_t& count,
                      std::uint8_t* buffer, std::size_t capacity);
  // Writes `count` registers (1..127): 2 * count bytes of data, byte for byte. A count above
  // MaxWriteCount cannot be carried by one frame and gives -6 without sending anything.
  ResultCode WriteRegs(const LinkSettings& settings, std::uint16_t firstRegister, std::uint16_t count,
                       const std::uint8_t* data);
  static constexpr std::uint16_t MaxWriteCount = rtu::MaxWriteCount;

  // The link is not re-entrant: every public operation called while another one waits (from
  // a window message processed inside the wait) returns results::Interrupted and leaves the caller's buffer
  // alone.

  bool IsOpen() const;
  // Closes the port now (the destructor does too): its line settings are put back and other
  // programs may open it. The next transaction opens it again. Called while a transaction waits
  // (from a message processed inside its wait), it leaves the port to that transaction.
  void Close();

  // A request that a held line has not taken within 250 ms a byte plus 100 ms is dropped, and the
  // operation ends with -11 without another attempt.

  // Called on every pass of every wait; the window processes its messages here.
  std::function<void()> ProcessMessages;

  // Asked right before every attempt to send a request (the first and every retry), never in
  // the middle of a send or of a reply: true ends the operation with results::Interrupted and nothing
  // more goes
  // out. This is how the operator's Stop and a termination signal end a run between requests.
  std::function<bool()> StopRequested;

  // Told right before every attempt goes out: 1 for a request's first, up to the settings'
  // attempt count.
  std::function<void(int attempt)> AttemptStarting;
  // Told when a read or a write has ended: the request frame as built (address, function,
  // register, count and, for a write, byte count and data; no CRC), its outcome, and how many
  // attempts went out (0 when it was stopped or failed before the first).
  std::function<void(std::span<const std::uint8_t> request, ResultCode result, int attempts)> RequestEnded;

  // The four hooks as one value: what a run, a search or a series' probe attaches for its length.
  struct Hooks {
    std::function<void()> processMessages;
    std::function<bool()> stopRequested;
    std::function<void(int attempt)> attemptStarting;
    std::function<void(std::span<const std::uint8_t> request, ResultCode result, int attempts)> requestEnded;
  };
  // Attaches the hooks it is given for its own life; whatever was attached before gets the link
  // back at its end, also when it ends by an exception.
  class HooksScope {
   public:
    HooksScope(ModbusLink& link, Hooks hooks);
    ~HooksScope();
    HooksScope(const HooksScope&) = delete;
    HooksScope& operator=(const HooksScope&) = delete;

   private:
    void Exchange();
    ModbusLink& link_;
    Hooks other_;  // the scope's hooks before they are attached, the earlier ones while they are
  };

  // What one attempt did on the line, for the commissioning record.
  struct AttemptFrames {
    rtu::Frame drained;    // stale input dropped before the request went out
    rtu::Frame sent;       // the request as written, CRC included
    rtu::Frame received;   // every byte read while the reply was awaited: echo, 0xFF and all
    std::size_t echo = 0;  // how many of them were the request's echo
    std::chrono::steady_clock::time_point sentAt;       // handed to the port
    std::chrono::steady_clock::time_point firstByteAt;  // the first byte received; {} when none
    std::chrono::steady_clock::time_point endedAt;      // the reply taken or given up
    ResultCode result;  // the attempt's own outcome; for the last one, the request's
  };
  // Every attempt of the last read or write, in order; kept until the next one starts, so
  // RequestEnded may read them.
  const std::vector<AttemptFrames>& Attempts() const { return attempts_; }

  // Opens the port when it is not open on `line` yet: 0, or -4 with the log line.
  //
  // A port kept open holds the device that was behind its name when it was opened. An adapter
  // pulled out and plugged in again between two runs is a new device under the same name, and
  // the old hold gets nothing but errors from it. So a kept port whose name leads to another
  // device (or to none) is opened anew before it is used; and the first failure of a kept port
  // that says its device went away gets one new opening, and the attempt goes out again, before
  // it counts. Both are logged.
  ResultCode OpenLink(const SerialLineSettings& line);
  // Why the last opening failed (Kind::None after one that succeeded), and that in plain words
  // (empty when the system did not say; the lost adapter's text when AdapterLost).
  const OpenProblem& LastOpenProblem() const { return openProblem_; }
  std::string OpenProblemText() const;
  // Whether the last transaction or opening ended because the port's device went away (an
  // adapter pulled out) and the one new opening did not bring it back; the port is closed then.
  bool AdapterLost() const { return adapterLost_; }
  // That in plain words, with what to do; empty unless AdapterLost.
  std::string LostAdapterText() const;

 private:
  ResultCode OpenComPort(const SerialLineSettings& wanted);
  ResultCode OpenPort(const SerialLineSettings& wanted);
  ResultCode Reopen(const SerialLineSettings& line, const std::string& why);
  // The one new opening of a kept port after `result`, a failure that says its device went
  // away: true when it opened (the attempt goes out again), else false with `result` the -4.
  bool ReopenAfterVanish(const SerialLineSettings& line, ResultCode& result);
  ResultCode OpenFailed(const std::string& line);
  ResultCode Transact(const LinkSettings& settings);
  ResultCode Exchange(const LinkSettings& settings);
  void NoteFailure();
  void DrainInput(rtu::Frame& drained);
  ResultCode Send();
  ResultCode ReceiveFrame(const LinkWaits& waits, long long sendingMicros);
  void TellEcho();
  ResultCode Finish(ResultCode result);
  void PumpMessages();
  void Pause(int ms);

  OperationLog& log_;
  std::unique_ptr<SerialPort> port_;
  bool busy_ = false;
  rtu::Frame request_;                // the request of the running transaction, CRC included
  rtu::ReplyReader reader_;           // the reply of the running attempt, an echo of the request dropped
  std::filesystem::path echoToldIn_;  // the log file that has said that the open port echoes
  int attemptsMade_ = 0;
  std::vector<AttemptFrames> attempts_;
  SerialLineSettings openSettings_;                 // what the open port was opened with
  std::int32_t triedSpeed_ = 0;                     // the speed of the last opening tried
  OpenProblem openProblem_;                         // why the last opening failed
  bool portVanished_ = false;                       // the port's device went away during this transaction
  std::chrono::steady_clock::time_point lastPump_;  // the last pass of ProcessMessages

  // The one new opening of a port whose device went away: whether this transaction (or opening)
  // has had it, whether it may still have it, and whether the device stayed away.
  bool reopenUsed_ = false;
  bool mayReopen_ = false;
  bool adapterLost_ = false;
  std::string lostPort_;  // the port whose adapter is lost
};

}  // namespace velmo
