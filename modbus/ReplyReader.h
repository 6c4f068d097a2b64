#pragma once
// The reply to one request, read from the bytes of one attempt as they come off the line, on a
// line whose adapter may give back what it transmitted. Two-wire RS-485 adapters without echo
// suppression hear their own request: its bytes arrive first, then the meter's reply. No port,
// no clock: the link says when the line has fallen silent, this decides which bytes are the
// reply, with the bytes and the CRC alone.
//
// The rules, in the order they are tried:
// - The request's full length of bytes, each equal to the request's, is its echo: dropped, and
//   the reply is read from the next byte as if nothing had come before.
// - A reply is otherwise framed as ReplyAssembler frames it. A good frame (CRC holds) is the
//   reply, unless every byte so far equals the start of the request: a write's reply is the
//   request's first six bytes and its own CRC, and where the request's next two bytes happen to
//   be that CRC, the echo's start looks the same. Such a frame is held: it is the reply unless
//   the request's further bytes follow.
// - A frame that fails its CRC while every byte so far equals the start of the request is the
//   echo coming in and is not taken yet.
// - An echo cut short (only the request's first bytes came back) shows when that frame has failed:
//   a good frame of the request's address and function right after a part of the request's
//   start is the reply, and what came before it the echo. Never while the frame read from the
//   first byte may still turn out good: a genuine reply is never passed over for a guess.
#include <cstddef>
#include <cstdint>
#include <span>

#include "modbus/RtuFrame.h"

namespace velmo::rtu {

class ReplyReader {
 public:
  enum class State {
    NeedMore,
    EchoDropped,  // the request's whole echo has just been dropped: the reply is still to come
    Complete,
    Overflow,
  };

  // A new attempt of `request` (CRC included): nothing received yet.
  void Start(std::span<const std::uint8_t> request);
  State Push(std::uint8_t byte);
  // The line has fallen silent before Push said Complete: the reply is what has come.
  void EndAtSilence();

  // Once Complete (or after EndAtSilence): the reply's bytes, the echo and a leading 0xFF left out.
  std::span<const std::uint8_t> Reply() const;
  // Bytes dropped as the request's echo, whole or cut short; 0 when none.
  std::size_t EchoLength() const { return echo_; }

 private:
  enum class Framed { Open, Held, Failed };

  bool EchoPossible() const { return !echoDone_ && matched_; }
  // A cut echo's reply may begin at `start`: 0 not (yet), 1 still coming, 2 here whole and good.
  int Candidate(std::size_t start) const;
  bool CutEchoPossible() const;
  std::size_t GoodCandidate() const;  // where a cut echo's good reply begins; 0 when none
  State Take(std::size_t start, std::size_t length);
  State TakeCandidate(std::size_t start);

  Frame request_;
  Frame raw_;             // every byte since the attempt began (or its echo ended), leading 0xFF left out
  ReplyAssembler frame_;  // the reply as framed from raw_'s first byte
  Framed framed_ = Framed::Open;
  bool matched_ = true;      // raw_ is the start of the request
  std::size_t brokeAt_ = 0;  // where raw_ first differed from the request
  bool echoDone_ = false;
  std::size_t echo_ = 0;
  std::size_t replyStart_ = 0, replyLength_ = 0;
  bool taken_ = false;
};

}  // namespace velmo::rtu
