#include "tools/sim/LineRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace velmo {

long LineRate(int masterFd) {
  // termios2 also carries rates that have no Bxxx constant (250000, say).
  struct termios2 tio {};
  if (ioctl(masterFd, TCGETS2, &tio) != 0) return -1;
  return static_cast<long>(tio.c_ospeed);
}

}  // namespace velmo
