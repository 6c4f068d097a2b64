#pragma once
// What a caller talks to a meter over: the line, the meter's address and the waits. Each caller
// (the run, the search, the series) builds its own value and hands it to the link with every
// transaction; the link keeps none of it between calls, so nobody has to put anything back.
#include <cstdint>

#include "platform/SerialPort.h"

namespace velmo {

// The waits and attempts of a transaction: the system's fixed defaults. Tests shorten the
// time-outs and switch the pauses off (linkPauses = 0); every wait still processes messages at
// least every 5 ms.
struct LinkWaits {
  int firstByteTimeout = 2000;  // ms
  int interByteTimeout = 150;   // ms
  int successPause = 50;        // ms
  int attemptCount = 7;
  int linkPauses = 1;  // > 0: 100 ms before each send, 200 ms after a failed attempt, successPause

  bool operator==(const LinkWaits&) const = default;
};

struct LinkSettings {
  // The port, its speed (parity stays none, DTR raised). The open port is kept while the line
  // stays the same; a transaction with another line closes it and opens the new one.
  SerialLineSettings line;
  // The meter's device address; only its low byte goes out.
  std::uint8_t address = 1;
  LinkWaits waits;

  bool operator==(const LinkSettings&) const = default;
};

}  // namespace velmo
