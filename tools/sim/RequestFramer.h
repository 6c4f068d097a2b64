#pragma once
// Finds request frames in the byte stream of a serial line. The function code tells the length
// (3: 8 bytes; 16: 9 + the byte count); a silence on the line ends a frame whose length it does
// not tell, and drops a partial one, so the receiver falls back into step after garbage.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

class RequestFramer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RequestFramer(std::chrono::milliseconds silence = std::chrono::milliseconds(20))
      : silence_(silence) {}

  // One byte received at `now`; a whole frame when this byte completes one.
  std::optional<std::vector<std::uint8_t>> Push(std::uint8_t byte, Clock::time_point now);
  // The line has been quiet until `now`. Once the silence has passed, a frame of an unknown
  // function is handed over as it stands (the meter answers it with an exception) and a
  // partial frame is dropped.
  std::optional<std::vector<std::uint8_t>> Idle(Clock::time_point now);
  // When Idle has something to decide; none while nothing is buffered.
  std::optional<Clock::time_point> Deadline() const;
  void Reset() { buffer_.clear(); }

  // No request of this meter is longer (function 16 with 255 data bytes is 264).
  static constexpr std::size_t MaxFrame = 264;

 private:
  // 0 while the length is not yet known.
  std::size_t ExpectedLength() const;

  std::chrono::milliseconds silence_;
  std::vector<std::uint8_t> buffer_;
  Clock::time_point last_{};
};

}  // namespace velmo
