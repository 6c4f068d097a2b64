#pragma once
// The output rate the kernel holds for a tty, read through termios2 (it knows rates that have
// no Bxxx constant). Its own file: <asm/termbits.h> and <termios.h> do not mix.
namespace velmo::testing {
long LineSpeed(int fd);  // -1 when it cannot be read
}
