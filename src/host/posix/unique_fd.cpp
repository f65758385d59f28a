#include <unistd.h>

#include "host/posix/unique_fd.h"

namespace zephlist {

void UniqueFd::reset(int fd) {
  // Not repeated on EINTR: Linux has released the descriptor by then.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace zephlist
