#pragma once
// A scripted Modbus peer on the master side of a pseudo-terminal (POSIX). The link under test
// opens the slave path; the peer reads each request frame, records it, and answers with the script's
// bytes and delays. A pty does not pace bytes, so "gaps" are the script's delays.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Hex.h"

namespace velmo::testing {

struct PeerStep {
  int delayMs = 0;  // before these bytes
  Bytes bytes;
  bool hangUp = false;  // close the master side instead (the port "vanishes")
};
using PeerReply = std::vector<PeerStep>;
// The reply to the index-th request (0-based); empty: stay silent.
using PeerScript = std::function<PeerReply(const Bytes& request, int index)>;

// The same reply to every request.
PeerScript Always(PeerReply reply);

class PtyPeer {
 public:
  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }

  void Start(PeerScript script);
  void Stop();
  std::vector<Bytes> Requests() const;

 private:
  void Run();
  bool Perform(const PeerReply& reply);

  int master_ = -1;
  std::string slavePath_;
  PeerScript script_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Bytes> requests_;
};

}  // namespace velmo::testing
