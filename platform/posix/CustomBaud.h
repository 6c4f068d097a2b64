#pragma once
// Sets a rate that has no Bxxx constant through the kernel's termios2 interface (BOTHER). Kept
// apart from the rest of the backend: <asm/termbits.h> cannot share a translation unit with
// <termios.h>.
namespace velmo {

bool SetCustomBaudRate(int fd, int baudRate);

}  // namespace velmo
