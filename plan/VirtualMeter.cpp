/*
 * Simulates the meter's Modbus side. VirtualMeter::Handle takes one whole request frame and
 * records it. It answers reads of the type, version and serial registers and writes to the
 * register map's writable blocks, and it keeps the last data written to each block.
 * InMemorySerialPort feeds each Write to Handle and queues the reply for ReadByte, so the link
 * code runs unchanged over memory. The profile's fault settings apply after a reply is built:
 * silence drops it, badCrc spoils it and ffPreamble puts 0xFF bytes in front.
 */
#include "plan/VirtualMeter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "meter/RegisterMap.h"
#include "modbus/RtuFrame.h"
#include "platform/SleepUntil.h"

namespace velmo {

namespace {

using rtu::IllegalAddress;
using rtu::IllegalFunction;
using rtu::IllegalValue;

const MeterBlock* FindBlock(std::uint16_t reg) {
  const auto& blocks = WritableBlocks();
  auto it = std::find_if(blocks.begin(), blocks.end(), [reg](const MeterBlock& b) { return b.reg == reg; });
  return it == blocks.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<MeterBlock>& WritableBlocks() {
  // Built once, on the first call, from WrittenBlocks; FindBlock searches it by first register.
  static const std::vector<MeterBlock> blocks = WrittenBlocks();
  return blocks;
}

VirtualMeter::VirtualMeter(VirtualMeterProfile profile) : profile_(std::move(profile)) {}

std::vector<std::uint8_t> VirtualMeter::Handle(const std::vector<std::uint8_t>& request) {
  Request r;
  r.frame = request;
  if (request.size() >= 1) r.address = request[0];
  if (request.size() >= 2) r.function = request[1];
  // Fields are read as far as the frame reaches, with register and count big-endian; a shorter
  // frame leaves the rest at 0.
  if (request.size() >= 4) r.reg = static_cast<std::uint16_t>((request[2] << 8) | request[3]);
  if (request.size() >= 6) r.count = static_cast<std::uint16_t>((request[4] << 8) | request[5]);
  // Data is taken from byte 7 up to the CRC only when at least one data byte is there.
  if (r.function == rtu::WriteMultiple && request.size() > 9)
    r.data.assign(request.begin() + 7, request.end() - 2);
  r.crcOk = request.size() >= 4 && rtu::CrcHolds(request);
  // Frames with a bad CRC or for another address are recorded but neither counted nor answered.
  if (!r.crcOk || r.address != profile_.address) {
    requests_.push_back(std::move(r));
    return {};
  }
  ++requestCount_;

  std::vector<std::uint8_t> reply = {r.address, r.function};
  auto exception = [&](std::uint8_t code) {
    reply[1] = static_cast<std::uint8_t>(r.function | rtu::ExceptionBit);
    reply.push_back(code);
  };

  if (r.function == rtu::ReadHolding) {
    std::vector<std::uint8_t> data;
    // A function 3 frame of any length but 8 gets IllegalValue before its register is looked at.
    if (request.size() != 8) {
      exception(IllegalValue);
    } else if (r.reg == regs::MeterType.reg && profile_.typeRegister) {
      // The type goes out low byte first: 307 gives data 33 01 and the reply 01 03 02 33 01 plus
      // CRC.
      data = {static_cast<std::uint8_t>(profile_.type & 0xFF), static_cast<std::uint8_t>(profile_.type >> 8)};
    } else if (r.reg == regs::InterfaceVersion.reg) {
      data = {profile_.versionMajor, profile_.versionMinor};
    } else if (r.reg == regs::SerialNumber.reg) {
      // The meter answers a one-register read with its whole serial number block.
      data.assign(9, 0);
      for (std::size_t i = 0; i < 8 && i < profile_.serial.size(); ++i)
        data[1 + i] = static_cast<std::uint8_t>(profile_.serial[i]);
    } else {
      exception(IllegalAddress);
    }
    if (!data.empty()) {
      // The count is checked only for a known register, so an unknown register gets IllegalAddress
      // whatever the count.
      if (r.count != 1) {
        exception(IllegalValue);
      } else {
        reply.push_back(static_cast<std::uint8_t>(data.size()));
        reply.insert(reply.end(), data.begin(), data.end());
      }
    }
  } else if (r.function == rtu::WriteMultiple) {
    // The checks go in order: a refusal in the profile comes first, even for a register the map
    // does not write, then the block, then the size. A block of 6 registers needs count 6, byte
    // count 12 and a frame of 9 + 12 = 21 bytes.
    const MeterBlock* block = FindBlock(r.reg);
    auto refused = profile_.refuse.find(r.reg);
    if (refused != profile_.refuse.end()) {
      exception(refused->second);
    } else if (block == nullptr) {
      exception(IllegalAddress);
    } else if (r.count != block->count || request.size() < 9 || request[6] != 2 * r.count ||
               request.size() != 9u + request[6]) {
      exception(IllegalValue);
    } else {
      // Stored before the fault settings apply, so a write the meter stays silent on still lands;
      // a later write replaces it.
      blocks_[r.reg] = r.data;
      // The reply echoes the register and count: address, 16, four bytes and the CRC make 8 bytes
      // in all.
      reply.insert(reply.end(), request.begin() + 2, request.begin() + 6);
    }
  } else {
    exception(IllegalFunction);
  }
  rtu::AppendCrc(reply);

  // Only counted requests reach this point, so silentFirst 2 drops the replies to the first two
  // good requests.
  if (profile_.silent || requestCount_ <= profile_.silentFirst) reply.clear();
  if (!reply.empty()) {
    // Flips the CRC's last byte. repliesSent_ counts only replies that are not dropped, so badCrc
    // counts from the first reply actually sent.
    if (repliesSent_ < profile_.badCrc) reply.back() ^= 0xFF;
    ++repliesSent_;
    // The 0xFF bytes go in after the CRC is built and are not covered by it.
    reply.insert(reply.begin(), profile_.ffPreamble, 0xFF);
  }
  r.reply = reply;
  requests_.push_back(std::move(r));
  return reply;
}

SerialPort::OpenOutcome InMemorySerialPort::Open(const SerialLineSettings&) {
  open_ = true;
  // Open never fails and ignores the settings; OpenCount tells how often the link opened the port.
  ++openCount_;
  return OpenOutcome::Ok;
}

SerialPort::ReadOutcome InMemorySerialPort::ReadByte(std::uint8_t& byte) {
  if (!open_) return ReadOutcome::Failed;
  if (readPos_ >= pending_.size()) return ReadOutcome::Nothing;
  byte = pending_[readPos_++];
  // Once every pending byte has been read, the buffer is emptied so it does not grow across
  // requests.
  if (readPos_ == pending_.size()) {
    pending_.clear();
    readPos_ = 0;
  }
  return ReadOutcome::Byte;
}

bool InMemorySerialPort::WaitReadable(std::chrono::steady_clock::time_point until) {
  // Nothing arrives later in memory, but the caller's clock must still move as it would on a
  // line: a silent meter has to cost its time-out, not a spin.
  if (!open_ || readPos_ < pending_.size()) return true;
  SleepUntil(until);
  return false;
}

// Each Write is one frame to the meter, so a frame split over two writes is handled as two frames.
bool InMemorySerialPort::Write(const std::uint8_t* data, std::size_t length) {
  if (!open_) return false;
  // Unread input stays in front of the reply, as on a line: the link drains it itself.
  std::vector<std::uint8_t> reply = meter_.Handle(std::vector<std::uint8_t>(data, data + length));
  pending_.insert(pending_.end(), reply.begin(), reply.end());
  return true;
}

}  // namespace velmo
