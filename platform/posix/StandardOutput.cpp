#include "platform/StandardOutput.h"

#include <fcntl.h>

#include <cerrno>

namespace velmo {

void SetUpStandardOutput() {}

void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is this one: the ones below it are open by now.
    (void)open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
}

}  // namespace velmo
