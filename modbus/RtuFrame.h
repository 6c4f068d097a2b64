#pragma once
// Modbus RTU frames as values: the requests this system sends, the assembly of a reply from the
// bytes as they arrive, and the checks of a reply against its request. No port, no clock: the
// link decides when a reply has ended; these decide what it says.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/ResultText.h"

namespace velmo::rtu {

constexpr std::uint8_t ReadHolding = 3;
constexpr std::uint8_t ReadInput = 4;
constexpr std::uint8_t WriteMultiple = 16;
// An exception reply carries the request's function with this bit set, then its code.
constexpr std::uint8_t ExceptionBit = 0x80;
// The exception codes a meter answers with.
constexpr std::uint8_t IllegalFunction = 1;
constexpr std::uint8_t IllegalAddress = 2;
constexpr std::uint8_t IllegalValue = 3;
// The longest reply the link takes: bytes past this end the reply as an overflow (-14).
constexpr std::size_t MaxReply = 3000;
// The most registers one write request can carry: its byte count travels in one byte.
constexpr std::uint16_t MaxWriteCount = 127;

using Frame = std::vector<std::uint8_t>;

// Function 3 of `count` registers from firstRegister, CRC appended. Only the low bytes of the
// address and of the count are sent.
Frame ReadRequest(std::uint8_t address, std::uint16_t firstRegister, std::uint16_t count);
// Function 16: 2 * count data bytes, byte for byte, CRC appended. count <= MaxWriteCount.
Frame WriteRequest(std::uint8_t address, std::uint16_t firstRegister, std::uint16_t count,
                   const std::uint8_t* data);

// Appends the frame's CRC, low byte first.
void AppendCrc(Frame& frame);
// Whether the frame's last two bytes are the CRC of the bytes before them (at least 2 bytes).
bool CrcHolds(std::span<const std::uint8_t> frame);
// Whether `frame` is a whole frame in itself: at least 5 bytes that close on their CRC.
bool IsWholeFrame(std::span<const std::uint8_t> frame);

// The length a request frame will have once complete, from its first bytes: 8 for function 3,
// 9 + byte count for function 16; 0 while it cannot be told yet or for another function.
std::size_t RequestLength(std::span<const std::uint8_t> start);

// The whole length of a reply from its first three bytes: 5 + byte count for function 3 (and 4),
// 8 for function 16, 5 for an exception reply to functions 3 to 16; 0 for a function that has no
// length rule (or fewer than three bytes).
std::size_t ReplyLength(std::span<const std::uint8_t> start);

// Builds a reply from the bytes as they come off the line. The length follows from the function
// code and, for function 3 (and 4), the byte count, as ReplyLength says. A reply of another
// function has no length rule and only ends when the line falls silent.
class ReplyAssembler {
 public:
  enum class State { NeedMore, Complete, Overflow };

  // 0xFF before the first byte of a reply is dropped: some adapters and meters put it on the
  // line before they answer.
  State Push(std::uint8_t byte);
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  void Clear();

 private:
  Frame bytes_;
  std::size_t rest_ = 1000;
};

// What a reply that has ended says in itself: -1 fewer than 5 bytes, -2 bad CRC, a meter
// exception (30 + code) for a 5-byte exception reply, otherwise 0.
ResultCode CheckReply(std::span<const std::uint8_t> reply);

// A good reply to a read request for `address`: -3 when it comes from another address, is of
// another function or announces more data than it carries; otherwise 0 and data = its data bytes.
ResultCode CheckReadReply(std::span<const std::uint8_t> reply, std::uint8_t address,
                          std::span<const std::uint8_t>& data);
// A good reply to a write request: -3 unless it is 8 bytes echoing the request's first 6.
ResultCode CheckWriteReply(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request);

}  // namespace velmo::rtu
