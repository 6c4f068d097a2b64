#pragma once
// Sets a rate that has no Bxxx constant through the kernel's termios2 interface (BOTHER). Kept
// apart from the rest of the backend: <asm/termbits.h> cannot share a translation unit with
// <termios.h>.
namespace velmo {

bool SetCustomBaudRate(int fd, int baudRate);
// The output rate the driver holds for the tty in bit/s, as it reports it after a set-up (a driver
// that cannot take a rate keeps another one and says so only here); -1 when it cannot be read.
long DriverOutputSpeed(int fd);

}  // namespace velmo
