#pragma once
// Result codes. As the operator's texts number them: 0 success; negative: failures this system
// finds itself; 31..63 Modbus exception replies (30 + exception code); other positive values: a
// system error number of a failed port write. System error numbers share 1..63 with the meter's
// exceptions (EPIPE is 32, a meter's "no such register"), so a code carries what it is, and only
// the text is chosen from the number.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace velmo {

class ResultCode {
 public:
  // A code as the table of texts numbers it: 0, an own failure, 30 + an exception code.
  constexpr ResultCode(std::int32_t code = 0) : value_(code) {}

  static constexpr ResultCode MeterException(std::uint8_t exceptionCode) {
    return ResultCode(30 + exceptionCode);
  }
  static constexpr ResultCode SystemError(std::int32_t number) {
    ResultCode result(number);
    result.system_ = true;
    return result;
  }

  constexpr bool IsSystemError() const { return system_; }
  constexpr bool IsMeterException() const { return !system_ && value_ >= 30; }
  // The meter's exception code; meaningful when IsMeterException.
  constexpr int ExceptionCode() const { return value_ - 30; }
  // The number as the texts see it (a system error gives its own number).
  constexpr std::int32_t Number() const { return value_; }

  // True for a failure: `if (ResultCode r = Step()) return r;`.
  constexpr explicit operator bool() const { return system_ || value_ != 0; }

  friend constexpr bool operator==(const ResultCode&, const ResultCode&) = default;

 private:
  std::int32_t value_ = 0;
  bool system_ = false;
};

// The codes this program produces or tells apart, named once; ResultText's table gives their texts.
namespace results {
inline constexpr ResultCode NoReply = -1;
inline constexpr ResultCode BadCrc = -2;
inline constexpr ResultCode UnknownReply = -3;
inline constexpr ResultCode PortNotOpen = -4;
inline constexpr ResultCode BadParameter = -6;
inline constexpr ResultCode PortReadFailed = -10;
inline constexpr ResultCode PortWriteFailed = -11;
inline constexpr ResultCode ReceiveOverflow = -14;
// The operator's stop between two requests, and a transaction refused while another one waits.
inline constexpr ResultCode Interrupted = -15;
// A meter that answers with a type the run does not configure (0: one without the type register).
inline constexpr ResultCode WrongMeterType = -19;
inline constexpr ResultCode UnknownMeterType = -100;
// Exception 2: no such register.
inline constexpr ResultCode IllegalAddress = ResultCode::MeterException(2);
// Exception 4: the meter is not in test mode and refuses to be written.
inline constexpr ResultCode ReadOnly = ResultCode::MeterException(4);
}  // namespace results

// "32", "system error 32": for test messages and traces.
std::ostream& operator<<(std::ostream& out, const ResultCode& code);

// The operator's message for a result code. Never fails. A system error always reads
// "ошибка N (system text)", whatever its number means as a code.
std::string ResultText(ResultCode code);

// The OS's message for an error number of its own calls (GetLastError on Windows), trailing full
// stops and characters below 33 removed; empty when there is none.
std::string SystemErrorText(int error);
// The same for an errno of the C runtime's calls (fopen and the like).
std::string RuntimeErrorText(int error);

}  // namespace velmo
