/*
 * Decides byte by byte which received bytes are the reply. Start resets the state for one attempt.
 * Push first matches bytes against the request to drop a whole echo, then frames a reply with
 * ReplyAssembler from raw_'s first byte, and then looks for a good reply after a cut echo; Take
 * fixes the result once. EndAtSilence settles whatever has come when the link reports silence.
 * Reply then gives either the assembled frame or a slice of raw_ after a cut echo.
 */
#include "modbus/ReplyReader.h"

#include <algorithm>

namespace velmo::rtu {

void ReplyReader::Start(std::span<const std::uint8_t> request) {
  request_.assign(request.begin(), request.end());
  raw_.clear();
  frame_.Clear();
  framed_ = Framed::Open;
  // With an empty request no echo can arrive, so echo matching is off from the start.
  matched_ = !request_.empty();
  brokeAt_ = 0;
  echoDone_ = request_.empty();
  echo_ = 0;
  replyStart_ = replyLength_ = 0;
  taken_ = false;
}

std::span<const std::uint8_t> ReplyReader::Reply() const {
  if (!taken_) return frame_.Bytes();
  return std::span<const std::uint8_t>(raw_).subspan(replyStart_, replyLength_);
}

ReplyReader::State ReplyReader::Take(std::size_t start, std::size_t length) {
  // A start above 0 means the bytes before the reply were a cut echo, and their count becomes
  // echo_. A start of 0 keeps the count of a whole echo dropped earlier.
  if (start > 0) echo_ = start;
  replyStart_ = start;
  replyLength_ = length;
  taken_ = true;
  return State::Complete;
}

ReplyReader::State ReplyReader::TakeCandidate(std::size_t start) {
  // The length comes from the candidate's own header bytes.
  return Take(start, ReplyLength(std::span<const std::uint8_t>(raw_).subspan(start)));
}

ReplyReader::State ReplyReader::Push(std::uint8_t byte) {
  // Once a reply is taken, later bytes change nothing.
  if (taken_) return State::Complete;
  // 0xFF before the first byte is dropped, as ReplyAssembler drops it: before an echo as before
  // a reply.
  if (raw_.empty() && byte == 0xFF) return State::NeedMore;
  raw_.push_back(byte);
  if (raw_.size() > MaxReply) return State::Overflow;
  if (EchoPossible()) {
    // The first byte that differs from the request rules out an echo. brokeAt_ records where, and
    // the cut-echo search only tries start positions up to it.
    if (byte != request_[raw_.size() - 1]) {
      matched_ = false;
      brokeAt_ = raw_.size() - 1;
    } else if (raw_.size() == request_.size()) {
      // A well-formed reply is never the request itself: a read's reply carries an even number
      // of data bytes, its request would need three; a write's reply is shorter than its request.
      echo_ = raw_.size();
      // raw_ and the assembler restart, so the reply is framed from the next byte.
      echoDone_ = true;
      raw_.clear();
      frame_.Clear();
      framed_ = Framed::Open;
      return State::EchoDropped;
    }
  }
  switch (framed_) {
    case Framed::Open:
      switch (frame_.Push(byte)) {
        case ReplyAssembler::State::Overflow:
          return State::Overflow;
        case ReplyAssembler::State::NeedMore:
          return State::NeedMore;
        case ReplyAssembler::State::Complete:
          break;
      }
      {
        const bool good = IsWholeFrame(frame_.Bytes());
        if (EchoPossible()) {
          // A good frame is held, because a write's reply can match the start of the echo. A bad
          // one is the echo still coming in.
          framed_ = good ? Framed::Held : Framed::Failed;
          return State::NeedMore;
        }
        // A frame is also taken with a bad CRC when no cut echo can explain it. Its CRC is judged
        // later.
        if (good || echoDone_ || !CutEchoPossible()) return Take(0, frame_.Bytes().size());
        framed_ = Framed::Failed;
      }
      break;
    case Framed::Held:
      // The request's bytes go on: still its echo. Any other byte: the held frame was the reply.
      if (EchoPossible()) return State::NeedMore;
      // A byte that breaks the match after a held frame proves that frame was the reply.
      return Take(0, frame_.Bytes().size());
    case Framed::Failed:
      break;
  }
  if (EchoPossible()) return State::NeedMore;
  // Search starts at 1, so 0 safely means no good candidate.
  if (const std::size_t start = GoodCandidate()) return TakeCandidate(start);
  if (echoDone_ || !CutEchoPossible()) return Take(0, frame_.Bytes().size());
  return State::NeedMore;
}

void ReplyReader::EndAtSilence() {
  if (taken_) return;
  if (framed_ == Framed::Held) {
    Take(0, frame_.Bytes().size());
    return;
  }
  // Only an echo that broke off can leave a reply further into raw_. Otherwise the frame from the
  // first byte is the reply.
  if (!echoDone_ && !matched_) {
    if (const std::size_t start = GoodCandidate()) {
      TakeCandidate(start);
      return;
    }
  }
  Take(0, frame_.Bytes().size());
}

int ReplyReader::Candidate(std::size_t start) const {
  const std::span<const std::uint8_t> rest = std::span<const std::uint8_t>(raw_).subspan(start);
  // A candidate must carry the request's address and either its function or the exception form of
  // that function.
  if (rest[0] != request_[0]) return 0;
  if (rest.size() >= 2 && rest[1] != request_[1] && rest[1] != (request_[1] | ExceptionBit)) return 0;
  if (rest.size() < 3) return 1;
  const std::size_t length = ReplyLength(rest);
  // A function whose reply length is unknown rules the candidate out.
  if (length == 0) return 0;
  if (rest.size() < length) return 1;
  return IsWholeFrame(rest.first(length)) ? 2 : 0;
}

bool ReplyReader::CutEchoPossible() const {
  // Example: request 01 03 00 10…, received 01 03 01 03 04 …; the match breaks at index 2, and
  // start 2 is tried as the reply 01 03 04 ….
  for (std::size_t start = 1; start <= brokeAt_ && start < raw_.size(); ++start)
    if (Candidate(start) != 0) return true;
  return false;
}

std::size_t ReplyReader::GoodCandidate() const {
  for (std::size_t start = 1; start <= brokeAt_ && start < raw_.size(); ++start)
    if (Candidate(start) == 2) return start;
  return 0;
}

}  // namespace velmo::rtu
