// Whatever a meter, an adapter or line noise puts on the wire, fed byte by byte to the reply
// assembler and judged by the reply checks, as the link does from attempt to attempt. Nothing
// may crash or overflow, a reply is only taken complete at the length its function and byte
// count give, a check that passes a reply hands over data lying inside it, and the reply a sound
// meter would send to the same request (after any 0xFF an adapter puts first) passes whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "modbus/Crc16.h"
#include "modbus/RtuFrame.h"

namespace {

using namespace velmo;
using State = rtu::ReplyAssembler::State;

void Require(bool holds) {
  if (!holds) std::abort();
}

rtu::Frame WithCrc(rtu::Frame frame) {
  const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(static_cast<std::uint8_t>(crc));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

// Feeds bytes from `at` until the reply is complete, overflows or the line falls silent (the
// input ends). A fresh assembler fed the same bytes must agree: Clear leaves nothing behind.
State Assemble(rtu::ReplyAssembler& assembler, std::span<const std::uint8_t> line, std::size_t& at) {
  assembler.Clear();
  rtu::ReplyAssembler fresh;
  State state = State::NeedMore;
  while (at < line.size() && state == State::NeedMore) {
    state = assembler.Push(line[at]);
    Require(fresh.Push(line[at]) == state);
    ++at;
    const std::span<const std::uint8_t> bytes = assembler.Bytes();
    Require(bytes.size() <= rtu::MaxReply + 1);
    Require(bytes.empty() || bytes[0] != 0xFF);
  }
  const std::span<const std::uint8_t> bytes = assembler.Bytes();
  if (state == State::Overflow) Require(bytes.size() == rtu::MaxReply + 1);
  if (state == State::Complete) {
    Require(bytes.size() >= 3);
    const std::uint8_t function = bytes[1];
    if (function == rtu::ReadHolding) Require(bytes.size() == bytes[2] + 5u);
    if (function == rtu::WriteMultiple) Require(bytes.size() == 8);
    if (function >= 0x83 && function <= 0x90) Require(bytes.size() == 5);
  }
  return state;
}

// Judges a reply as the link does; returns the data of a good read reply.
ResultCode Judge(std::span<const std::uint8_t> reply, const rtu::Frame& request, bool write,
                 std::span<const std::uint8_t>& data) {
  ResultCode result = rtu::CheckReply(reply);
  if (reply.size() < 5) Require(result == -1);
  if (result.IsMeterException()) Require(reply.size() == 5 && (reply[1] & 0x80) != 0);
  if (result) return result;
  if (write) {
    result = rtu::CheckWriteReply(reply, request);
    if (!result) {
      const rtu::Frame echo = WithCrc(rtu::Frame(request.begin(), request.begin() + 6));
      Require(std::equal(reply.begin(), reply.end(), echo.begin(), echo.end()));
    }
    return result;
  }
  result = rtu::CheckReadReply(reply, request[0], data);
  if (!result) {
    Require(reply[0] == request[0] && reply[1] == rtu::ReadHolding);
    Require(data.size() == reply[2]);
    Require(data.data() == reply.data() + 3 && data.data() + data.size() <= reply.data() + reply.size() - 2);
  }
  return result;
}

}  // namespace

// Input: operation (bit 0: a write), address, first register (2 bytes, big-endian), register
// count; then the bytes on the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 5) return 0;
  const bool write = (input[0] & 1) != 0;
  const std::uint8_t address = input[1];
  const auto firstRegister = static_cast<std::uint16_t>(input[2] << 8 | input[3]);
  const std::span<const std::uint8_t> line(input + 5, size - 5);
  std::uint16_t count = input[4];
  rtu::Frame request;
  if (write) {
    count %= rtu::MaxWriteCount + 1;
    std::vector<std::uint8_t> image(2u * count);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = line.empty() ? 0x5A : line[i % line.size()];
    request = rtu::WriteRequest(address, firstRegister, count, image.data());
  } else {
    request = rtu::ReadRequest(address, firstRegister, count);
  }

  // The simulator's framer: any beginning of the request tells either nothing yet or its length.
  for (std::size_t n = 0; n <= request.size(); ++n) {
    const std::size_t length = rtu::RequestLength(std::span(request).first(n));
    Require(length == 0 || length == request.size());
  }
  Require(rtu::RequestLength(request) == request.size());

  // Reply after reply until the line falls silent, the assembler reused as from attempt to attempt.
  rtu::ReplyAssembler assembler;
  for (std::size_t at = 0; at < line.size();) {
    if (Assemble(assembler, line, at) == State::Overflow) continue;
    std::span<const std::uint8_t> data;
    Judge(assembler.Bytes(), request, write, data);
  }

  // A sound reply to the same request: the echo of a write, or a read's data (taken from the
  // line), behind as many leading 0xFF as the operation byte says. Address 255 is left out: its
  // first byte cannot be told from such a 0xFF.
  if (address == 0xFF) return 0;
  rtu::Frame sound;
  std::vector<std::uint8_t> expected;
  if (write) {
    sound = WithCrc(rtu::Frame(request.begin(), request.begin() + 6));
  } else {
    expected.assign(line.begin(), line.begin() + std::min<std::size_t>(line.size(), 255));
    sound = {address, rtu::ReadHolding, static_cast<std::uint8_t>(expected.size())};
    sound.insert(sound.end(), expected.begin(), expected.end());
    sound = WithCrc(std::move(sound));
  }
  rtu::Frame onTheLine((input[0] >> 1) & 7, 0xFF);
  onTheLine.insert(onTheLine.end(), sound.begin(), sound.end());
  std::size_t at = 0;
  Require(Assemble(assembler, onTheLine, at) == State::Complete && at == onTheLine.size());
  std::span<const std::uint8_t> data;
  Require(Judge(assembler.Bytes(), request, write, data) == 0);
  if (!write) Require(std::equal(data.begin(), data.end(), expected.begin(), expected.end()));
  return 0;
}
