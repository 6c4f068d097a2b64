#include "modbus/RtuFrame.h"

#include <algorithm>

#include "modbus/Crc16.h"

namespace velmo::rtu {

namespace {

using results::BadCrc;
using results::NoReply;
using results::UnknownReply;

void AppendCrc(Frame& frame) {
  const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(static_cast<std::uint8_t>(crc));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

Frame Header(std::uint8_t address, std::uint8_t function, std::uint16_t firstRegister, std::uint16_t count) {
  return {address,
          function,
          static_cast<std::uint8_t>(firstRegister >> 8),
          static_cast<std::uint8_t>(firstRegister),
          0,
          static_cast<std::uint8_t>(count)};
}

}  // namespace

Frame ReadRequest(std::uint8_t address, std::uint16_t firstRegister, std::uint16_t count) {
  Frame frame = Header(address, ReadHolding, firstRegister, count);
  AppendCrc(frame);
  return frame;
}

Frame WriteRequest(std::uint8_t address, std::uint16_t firstRegister, std::uint16_t count,
                   const std::uint8_t* data) {
  const std::size_t bytes = 2u * count;
  Frame frame = Header(address, WriteMultiple, firstRegister, count);
  frame.push_back(static_cast<std::uint8_t>(bytes));
  if (bytes > 0) frame.insert(frame.end(), data, data + bytes);
  AppendCrc(frame);
  return frame;
}

std::size_t RequestLength(std::span<const std::uint8_t> start) {
  if (start.size() < 2) return 0;
  if (start[1] == ReadHolding) return 8;
  if (start[1] == WriteMultiple && start.size() >= 7) return 9u + start[6];
  return 0;
}

ReplyAssembler::State ReplyAssembler::Push(std::uint8_t byte) {
  if (bytes_.empty() && byte == 0xFF) return State::NeedMore;
  bytes_.push_back(byte);
  --rest_;
  if (bytes_.size() == 3) {
    const std::uint8_t function = bytes_[1];
    if (function == 3 || function == 4)
      rest_ = bytes_[2] + 2;
    else if (function == WriteMultiple)
      rest_ = 5;
    else if (function >= 0x83 && function <= 0x90)
      rest_ = 2;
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
  if (reply.size() < 5) return NoReply;
  const std::size_t n = reply.size();
  const std::uint16_t crc = Crc16Modbus(reply.data(), n - 2);
  if (reply[n - 2] != static_cast<std::uint8_t>(crc) || reply[n - 1] != static_cast<std::uint8_t>(crc >> 8))
    return BadCrc;
  if (n == 5 && (reply[1] & 0x80) != 0) return ResultCode::MeterException(reply[2]);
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
  if (reply.size() != 8 || request.size() < 6 ||
      !std::equal(reply.begin(), reply.begin() + 6, request.begin()))
    return UnknownReply;
  return 0;
}

}  // namespace velmo::rtu
