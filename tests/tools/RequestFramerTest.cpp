// The simulator's request framer: where a request ends on a line, by its function and by the
// silence after it.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "plan/VirtualMeter.h"
#include "tests/support/Frames.h"
#include "tests/support/Hex.h"
#include "tools/sim/RequestFramer.h"

namespace velmo {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::ReadRequest;
using testing::WithCrc;
using testing::WriteRequest;

TEST(RequestFramer, FindsFramesByTheirFunctionAndResynchronisesOnSilence) {
  using namespace std::chrono_literals;
  RequestFramer framer(20ms);
  auto t = RequestFramer::Clock::time_point{} + 1s;
  auto feed = [&](const Bytes& bytes, std::chrono::milliseconds step = 0ms) {
    std::vector<Bytes> frames;
    for (std::uint8_t b : bytes) {
      t += step;
      if (auto frame = framer.Push(b, t)) frames.push_back(*frame);
    }
    return frames;
  };
  const Bytes read = ReadRequest(1, 1800, 1);
  const Bytes write = WriteRequest(1, 258, 6, Bytes(12, 0xAB));

  // Back to back, no silence between them.
  Bytes both = read;
  both.insert(both.end(), write.begin(), write.end());
  auto frames = feed(both);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], read);
  EXPECT_EQ(frames[1], write);
  EXPECT_FALSE(framer.Deadline());

  // Garbage, a silence, then a request: the silence drops the garbage.
  EXPECT_TRUE(feed(FromHex("55 03 00")).empty());
  ASSERT_TRUE(framer.Deadline());
  EXPECT_EQ(*framer.Deadline(), t + 20ms);
  EXPECT_FALSE(framer.Idle(t + 19ms));
  EXPECT_FALSE(framer.Idle(t + 20ms));  // a cut frame of function 3 is no request
  EXPECT_FALSE(framer.Deadline());
  t += 25ms;
  frames = feed(read);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], read);

  // A gap inside a frame splits it: neither half gets an answer.
  EXPECT_TRUE(feed(Bytes(read.begin(), read.begin() + 4)).empty());
  t += 30ms;
  EXPECT_TRUE(feed(Bytes(read.begin() + 4, read.end())).empty());
  t += 30ms;
  if (auto tail = framer.Idle(t)) {
    EXPECT_TRUE(VirtualMeter().Handle(*tail).empty());
  }

  // A frame of another function ends with the silence and goes to the meter as it stands.
  const Bytes other = WithCrc({1, 4, 0x07, 0x08, 0, 1});
  EXPECT_TRUE(feed(other, 1ms).empty());
  auto idle = framer.Idle(t + 20ms);
  ASSERT_TRUE(idle);
  EXPECT_EQ(*idle, other);

  // Endless garbage of an unknown function does not grow the buffer past one frame.
  feed(Bytes(1000, 0x04));
  t += 30ms;
  auto rest = framer.Idle(t);
  ASSERT_TRUE(rest);
  EXPECT_LT(rest->size(), RequestFramer::MaxFrame);
}

}  // namespace
}  // namespace velmo
