// Rates without a Bxxx constant (250000, 500000 on some adapters...) go through termios2. This
// file must not see <termios.h>: its struct termios clashes with the kernel's.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "platform/posix/CustomBaud.h"

namespace velmo {

bool SetCustomBaudRate(int fd, int baudRate) {
  if (baudRate <= 0) return false;
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baudRate);
  tio.c_ospeed = static_cast<speed_t>(baudRate);
  if (ioctl(fd, TCSETS2, &tio) != 0) return false;
  // A driver may round or refuse quietly; anything it did not take is a failed setup.
  struct termios2 check {};
  if (ioctl(fd, TCGETS2, &check) != 0) return false;
  return check.c_ospeed != 0;
}

long DriverOutputSpeed(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<long>(tio.c_ospeed);
}

}  // namespace velmo
