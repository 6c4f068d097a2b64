/*
 * Reads a descriptor's output line speed as a plain baud number, using Linux's termios2 request.
 */
#include "tests/support/LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace velmo::testing {

long LineSpeed(int fd) {
  struct termios2 tio {};
  // -1 when the request fails, as it does for a descriptor that is not a terminal.
  if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<long>(tio.c_ospeed);
}

}  // namespace velmo::testing
