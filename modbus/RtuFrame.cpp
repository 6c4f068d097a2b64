/*
 * Builds read and write requests with the Modbus CRC, works out request and reply lengths from
 * their first bytes, and assembles a reply byte by byte. A received reply is checked in two
 * stages: CheckReply does the general checks (length, CRC, exception), and CheckReadReply and
 * CheckWriteReply check the reply against the request.
 */
#include "modbus/RtuFrame.h"

#include <algorithm>

#include "modbus/Crc16.h"

namespace velmo::rtu {

namespace {

using results::BadCrc;
using results::NoReply;
using results::UnknownReply;

// The register goes out high byte first, and the count's high byte is always 0. Only the low byte
// of the count is sent, so a count of 300 (0x012C) goes out as 0x2C, which is 44.
Frame Header(std::uint8_t address, std::uint8_t function, std::uint16_t firstRegister, std::uint16_t count) {
  return {address,
          function,
          static_cast<std::uint8_t>(firstRegister >> 8),
          static_cast<std::uint8_t>(firstRegister),
          0,
          static_cast<std::uint8_t>(count)};
}

}  // namespace

void AppendCrc(Frame& frame) {
  // The CRC is appended low byte first.
  const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(static_cast<std::uint8_t>(crc));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool CrcHolds(std::span<const std::uint8_t> frame) {
  // Fewer than two bytes cannot hold a CRC.
  if (frame.size() < 2) return false;
  const std::size_t n = frame.size();
  const std::uint16_t crc = Crc16Modbus(frame.data(), n - 2);
  return frame[n - 2] == static_cast<std::uint8_t>(crc) &&
         frame[n - 1] == static_cast<std::uint8_t>(crc >> 8);
}

// Five bytes is the shortest reply: address, function, one byte and two CRC bytes.
bool IsWholeFrame(std::span<const std::uint8_t> frame) { return frame.size() >= 5 && CrcHolds(frame); }

Frame ReadRequest(std::uint8_t address, std::uint16_t firstRegister, std::uint16_t count) {
  Frame frame = Header(address, ReadHolding, firstRegister, count);
  AppendCrc(frame);
  return frame;
}

Frame WriteRequest(std::uint8_t address, std::uint16_t firstRegister, std::uint16_t count,
                   const std::uint8_t* data) {
  // The byte count field is 8 bits wide. Counts up to 127 fit, with 127 giving 254 bytes.
  const std::size_t bytes = 2u * count;
  Frame frame = Header(address, WriteMultiple, firstRegister, count);
  frame.push_back(static_cast<std::uint8_t>(bytes));
  // `data` is read only when there is something to copy.
  if (bytes > 0) frame.insert(frame.end(), data, data + bytes);
  AppendCrc(frame);
  return frame;
}

std::size_t RequestLength(std::span<const std::uint8_t> start) {
  if (start.size() < 2) return 0;
  // A read request is 8 bytes: address, function, register, count and CRC. A write request has 7
  // header bytes, then start[6] bytes of data, then the CRC.
  if (start[1] == ReadHolding) return 8;
  if (start[1] == WriteMultiple && start.size() >= 7) return 9u + start[6];
  return 0;
}

std::size_t ReplyLength(std::span<const std::uint8_t> start) {
  if (start.size() < 3) return 0;
  const std::uint8_t function = start[1];
  // The reply length is the byte count plus 5. Example: 2 registers give a byte count of 4, so the
  // reply is 9 bytes.
  if (function == ReadHolding || function == ReadInput) return start[2] + 5u;
  // A write's reply repeats the request's six header bytes and adds its own CRC.
  if (function == WriteMultiple) return 8;
  // An exception reply is address, function with the exception bit, code and CRC: 5 bytes.
  if (function >= (ExceptionBit | ReadHolding) && function <= (ExceptionBit | WriteMultiple)) return 5;
  return 0;
}

ReplyAssembler::State ReplyAssembler::Push(std::uint8_t byte) {
  if (bytes_.empty() && byte == 0xFF) return State::NeedMore;
  bytes_.push_back(byte);
  // Clear's 1000 keeps the countdown from reaching 0 before the length is known.
  --rest_;
  if (bytes_.size() == 3) {
    // Example: 01 03 04 gives a length of 9, which leaves 6 bytes to come. For a function of
    // unknown length, the length does not end the frame.
    if (const std::size_t length = ReplyLength(bytes_)) rest_ = length - 3;
  }
  if (rest_ == 0) return State::Complete;
  if (bytes_.size() > MaxReply) return State::Overflow;
  return State::NeedMore;
}

void ReplyAssembler::Clear() {
  bytes_.clear();
  rest_ = 1000;
}

ResultCode CheckReply(std::span<const std::uint8_t> reply) {
  // Fewer than five bytes counts as no reply at all.
  if (reply.size() < 5) return NoReply;
  if (!CrcHolds(reply)) return BadCrc;
  // A 5-byte frame with the exception bit carries the meter's exception code in byte 2.
  if (reply.size() == 5 && (reply[1] & ExceptionBit) != 0) return ResultCode::MeterException(reply[2]);
  return 0;
}

ResultCode CheckReadReply(std::span<const std::uint8_t> reply, std::uint8_t address,
                          std::span<const std::uint8_t>& data) {
  if (reply.size() < 5 || reply[0] != address || reply[1] != ReadHolding) return UnknownReply;
  const std::size_t announced = reply[2];
  // A reply cut short by a pause can still close on a matching CRC; what it announces beyond
  // what arrived is not there.
  if (reply.size() < announced + 5) return UnknownReply;
  data = reply.subspan(3, announced);
  return 0;
}

ResultCode CheckWriteReply(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request) {
  // The reply must repeat the request's address, function, register and count exactly.
  if (reply.size() != 8 || request.size() < 6 ||
      !std::equal(reply.begin(), reply.begin() + 6, request.begin()))
    return UnknownReply;
  return 0;
}

}  // namespace velmo::rtu
