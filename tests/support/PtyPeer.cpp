/*
 * Runs a scripted Modbus peer on the master end of a pseudo-terminal. The constructor opens and
 * unlocks the pair and keeps the slave's path. Start launches a thread that polls the master, cuts
 * incoming bytes into request frames, records each under the mutex and plays the script's reply to
 * it. Stop sets the shared flag and joins, so the delay and write loops check that flag to end
 * promptly. A hang-up step closes the master and ends the thread.
 */
#include "tests/support/PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace velmo::testing {

PeerScript Always(PeerReply reply) {
  return [reply](const Bytes&, int) { return reply; };
}

PtyPeer::PtyPeer() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  char name[256] = {};
  if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
  slavePath_ = name;
  // Non-blocking, so a write with no room returns at once and Perform retries every millisecond
  // instead of blocking the thread.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() {
  Stop();
  if (master_ >= 0) close(master_);
}

void PtyPeer::Start(PeerScript script) {
  // Joins any earlier thread before script_ is replaced, because that thread still calls it.
  Stop();
  script_ = std::move(script);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void PtyPeer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<Bytes> PtyPeer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

namespace {

// The length of the request frame at the start of buf, 0 while it is incomplete.
std::size_t FrameLength(const Bytes& buf) {
  // Function 3 is a fixed 8 bytes. Function 16 is 9 plus the byte count at index 6, so 12 data
  // bytes give 21. Any other function takes everything received so far as one frame.
  if (buf.size() < 2) return 0;
  std::size_t need = buf.size();
  if (buf[1] == 3) need = 8;
  if (buf[1] == 16) {
    if (buf.size() < 7) return 0;
    need = 9 + buf[6];
  }
  return buf.size() >= need ? need : 0;
}

}  // namespace

bool PtyPeer::Perform(const PeerReply& reply) {
  for (const PeerStep& step : reply) {
    // Waits in 1 ms slices so that Stop is honoured in the middle of a delay.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.delayMs);
    while (std::chrono::steady_clock::now() < until) {
      if (stop_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (step.hangUp) {
      close(master_);
      master_ = -1;
      return false;
    }
    std::size_t done = 0;
    while (done < step.bytes.size() && !stop_) {
      const ssize_t n = write(master_, step.bytes.data() + done, step.bytes.size() - done);
      if (n > 0)
        done += static_cast<std::size_t>(n);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

void PtyPeer::Run() {
  Bytes pending;
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    const int ready = poll(&p, 1, 10);
    if (ready <= 0) continue;
    std::uint8_t chunk[512];
    const ssize_t n = (p.revents & POLLIN) ? read(master_, chunk, sizeof chunk) : -1;
    if (n <= 0) {
      // The slave side is not open (yet, or any more).
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pending.insert(pending.end(), chunk, chunk + n);
    while (std::size_t length = FrameLength(pending)) {
      Bytes request(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
      int index = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = static_cast<int>(requests_.size());
        requests_.push_back(request);
      }
      // A false result means stopped or hung up, which ends the thread; any bytes still pending
      // are dropped.
      if (!Perform(script_(request, index))) return;
    }
  }
}

}  // namespace velmo::testing
