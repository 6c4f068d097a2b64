#include "tools/sim/RequestFramer.h"

#include "modbus/RtuFrame.h"

namespace velmo {

std::size_t RequestFramer::ExpectedLength() const { return rtu::RequestLength(buffer_); }

std::optional<std::vector<std::uint8_t>> RequestFramer::Push(std::uint8_t byte, Clock::time_point now) {
  if (!buffer_.empty() && now - last_ >= silence_) buffer_.clear();
  last_ = now;
  buffer_.push_back(byte);
  const std::size_t expected = ExpectedLength();
  if (expected != 0 && buffer_.size() >= expected) {
    std::vector<std::uint8_t> frame;
    frame.swap(buffer_);
    return frame;
  }
  // A frame of an unknown function that never falls silent must not grow without end.
  if (buffer_.size() >= MaxFrame) buffer_.clear();
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> RequestFramer::Idle(Clock::time_point now) {
  if (buffer_.empty() || now - last_ < silence_) return std::nullopt;
  std::vector<std::uint8_t> frame;
  frame.swap(buffer_);
  // A frame of function 3 or 16 that ends here was cut short; one of another function ends here,
  // and the meter answers it with an exception if its CRC holds.
  const bool lengthKnown = frame.size() >= 2 && (frame[1] == 3 || frame[1] == 16);
  if (lengthKnown || frame.size() < 4) return std::nullopt;
  return frame;
}

std::optional<RequestFramer::Clock::time_point> RequestFramer::Deadline() const {
  if (buffer_.empty()) return std::nullopt;
  return last_ + silence_;
}

}  // namespace velmo
