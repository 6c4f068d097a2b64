/* The modem lines of a serial port as a second program sees them, for the driver stage's guest.
 *
 *   modem-watch PORT
 *
 * Opens PORT once, before the program under test does (an opening raises DTR and RTS; that one
 * is over before the watch starts), and changes nothing on it. On SIGUSR1 it notes the lines and
 * then reads them every millisecond until SIGUSR2, and prints one line:
 *
 *   before RTS=0 DTR=1 after RTS=0 DTR=1 changes 0 samples 812
 *
 * A refused second program must leave the holder's lines as they were: no change in the window. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t phase = 0; /* 0 waiting, 1 watching, 2 done */

static void Start(int s) { (void)s; if (phase == 0) phase = 1; }
static void Stop(int s) { (void)s; phase = 2; }

static int Lines(int fd) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return -1;
  return bits & (TIOCM_RTS | TIOCM_DTR);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: modem-watch PORT\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  signal(SIGUSR1, Start);
  signal(SIGUSR2, Stop);
  printf("watching %s\n", argv[1]);
  fflush(stdout);
  while (phase == 0) pause();
  const int before = Lines(fd);
  int last = before, changes = 0;
  long samples = 0;
  const struct timespec tick = {0, 1000000};
  while (phase == 1) {
    const int now = Lines(fd);
    ++samples;
    if (now != last) ++changes;
    last = now;
    nanosleep(&tick, NULL);
  }
  const int after = Lines(fd);
  if (after != last) ++changes;
  if (before < 0 || after < 0) {
    printf("no modem lines\n");
    return 1;
  }
  printf("before RTS=%d DTR=%d after RTS=%d DTR=%d changes %d samples %ld\n", (before & TIOCM_RTS) != 0,
         (before & TIOCM_DTR) != 0, (after & TIOCM_RTS) != 0, (after & TIOCM_DTR) != 0, changes, samples);
  return 0;
}
