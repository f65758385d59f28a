#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/error.h"
#include "host/posix/interrupted.h"
#include "host/standard_streams.h"

namespace zephlist {

void open_missing_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one missing, so the null device takes it.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

HostResult<std::size_t> read_standard_input(std::span<unsigned char> buffer) {
  const ssize_t got =
      retry_interrupted(OnSignal::give_way, [&] { return ::read(STDIN_FILENO, buffer.data(), buffer.size()); });
  if (got >= 0) return static_cast<std::size_t>(got);
  return host_error_from_errno(errno);
}

}  // namespace zephlist
