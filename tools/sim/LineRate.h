#pragma once
// The rate a program set on its side of a pseudo-terminal, read from the master (the kernel
// answers a master's termios questions with the slave's settings). Its own file:
// <asm/termbits.h> and <termios.h> do not mix.
namespace velmo {
long LineRate(int masterFd);  // -1 when it cannot be read
}
