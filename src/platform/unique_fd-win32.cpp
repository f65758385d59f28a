// Placeholder until the Windows command runner lands.
#include <io.h>

#include "platform/unique_fd.h"

namespace zephlist {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = fd;
}

}  // namespace zephlist
