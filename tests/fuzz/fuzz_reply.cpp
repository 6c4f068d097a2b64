// Whatever a meter, an adapter or line noise puts on the wire: replies go through the link's
// receive path (frame assembly by length, the CRC, exception replies, the overflow guard) and its
// reply checks (address, function, announced length, the echo of a write), over a port that
// plays the fuzzer's bytes. Nothing may crash, overflow a buffer or hang, and a read never hands
// over more bytes than its buffer holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/OperationLog.h"
#include "modbus/ModbusLink.h"
#include "platform/SerialPort.h"

namespace {

using namespace velmo;

// Each write to the port makes the next chunk of the script readable, as if the meter answered
// at once; a chunk read to its end is a failed read, which ends the attempt without a wait.
class ScriptedPort : public SerialPort {
 public:
  explicit ScriptedPort(std::vector<std::vector<std::uint8_t>> chunks) : chunks_(std::move(chunks)) {}

  OpenOutcome Open(const SerialLineSettings&) override {
    open_ = true;
    return OpenOutcome::Ok;
  }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  ReadOutcome ReadByte(std::uint8_t& byte) override {
    if (current_ == 0 || at_ >= chunks_[current_ - 1].size()) return ReadOutcome::Failed;
    byte = chunks_[current_ - 1][at_++];
    return ReadOutcome::Byte;
  }
  void WaitReadable(int) override {}
  bool Write(const std::uint8_t*, std::size_t) override {
    if (current_ < chunks_.size()) ++current_, at_ = 0;
    return true;
  }
  SerialFailure LastFailure() const override { return {}; }

 private:
  std::vector<std::vector<std::uint8_t>> chunks_;
  std::size_t current_ = 0;
  std::size_t at_ = 0;
  bool open_ = false;
};

}  // namespace

// Input: operation (even: read, odd: write), register count, read buffer size, attempts; then
// the chunks, each a two-byte length (big-endian) and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const bool write = (data[0] & 1) != 0;
  const std::uint16_t registers = data[1];
  const std::size_t capacity = data[2];
  const int attempts = 1 + data[3] % 4;
  std::vector<std::vector<std::uint8_t>> chunks;
  for (std::size_t at = 4; at + 2 <= size;) {
    const std::size_t length = std::min<std::size_t>(data[at] << 8 | data[at + 1], size - at - 2);
    chunks.emplace_back(data + at + 2, data + at + 2 + length);
    at += 2 + length;
  }

  OperationLog log;
  log.LogToFile = false;
  ModbusLink link(log, std::make_unique<ScriptedPort>(std::move(chunks)));
  link.ComSettings.portName = "fuzz";
  link.ComSettings.baudRate = 0;  // no line time to wait for
  link.LinkPauses = 0;
  link.AttemptCount = attempts;

  if (write) {
    std::vector<std::uint8_t> image(2u * registers, 0x5A);
    const ResultCode result = link.WriteRegs(1, 258, registers, image.data());
    if (result == 0 && registers > ModbusLink::MaxWriteCount) std::abort();
  } else {
    // Exactly as large as asked, so a byte past its end is a finding.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity == 0 ? 1 : capacity]);
    std::uint16_t count = registers;
    const ResultCode result = link.ReadRegs(1, 1800, count, buffer.get(), capacity);
    if (result == 0 && count > capacity) std::abort();
  }
  return 0;
}
