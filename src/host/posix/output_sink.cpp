/*
 * Writes console bytes to a descriptor, waiting as long as it takes in a normal run but only for a
 * bounded time once a signal is pending. A call may take fewer bytes than offered, so the caller
 * has to send the rest.
 */
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "dos/console_device.h"
#include "host/posix/error.h"
#include "host/posix/output_sink.h"
#include "host/signals.h"

namespace zephlist {

namespace {

class DescriptorSink final : public OutputSink {
 public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  HostResult<std::size_t> write_some(std::string_view bytes) override {
    // An interrupted write comes round again, so a signal that arrived while it was blocked is
    // noticed before the next attempt.
    for (;;) {
      std::size_t count = bytes.size();
      if (pending_signal() != 0) {
        pollfd ready{descriptor_, POLLOUT, 0};
        // Zero tells the caller that nothing was taken in the time allowed; it is not an error.
        if (::poll(&ready, 1, stopping_wait_ms) <= 0 || (ready.revents & POLLOUT) == 0) return std::size_t{0};
        count = std::min<std::size_t>(count, PIPE_BUF);  // what a ready pipe takes without blocking
      }
      const ssize_t written = ::write(descriptor_, bytes.data(), count);
      if (written > 0) return static_cast<std::size_t>(written);
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A non-blocking standard output: wait until it takes more.
        pollfd ready{descriptor_, POLLOUT, 0};
        ::poll(&ready, 1, -1);
      } else if (written < 0 && errno != EINTR) {
        return last_host_error();
      }
    }
  }

 private:
  int descriptor_;
};

}  // namespace

std::unique_ptr<OutputSink> descriptor_sink(int descriptor) { return std::make_unique<DescriptorSink>(descriptor); }

}  // namespace zephlist
