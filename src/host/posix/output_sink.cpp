#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "console/transcript.h"
#include "host/posix/error.h"
#include "host/posix/interrupted.h"
#include "host/posix/output_sink.h"
#include "host/signals.h"

namespace zephlist {

namespace {

class DescriptorSink final : public OutputSink {
 public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  HostResult<std::size_t> write_some(std::string_view bytes) override {
    for (;;) {
      // Cut short by a signal, the write is made again, waiting only so long
      // if that signal ends the run.
      const ssize_t written = retry_interrupted(OnSignal::finish_first, [&] { return write_once(bytes); });
      if (written >= 0) return static_cast<std::size_t>(written);
      if (errno != EAGAIN && errno != EWOULDBLOCK) return last_host_error();
      // A non-blocking standard output: wait until it takes more.
      pollfd ready{descriptor_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    }
  }

 private:
  // One write. While the run is being stopped, only once the output has room
  // within stopping_wait_ms (0 when it has none), and no more than it takes
  // without blocking.
  ssize_t write_once(std::string_view bytes) const {
    std::size_t count = bytes.size();
    if (pending_signal() != 0) {
      pollfd ready{descriptor_, POLLOUT, 0};
      if (::poll(&ready, 1, stopping_wait_ms) <= 0 || (ready.revents & POLLOUT) == 0) return 0;
      count = std::min<std::size_t>(count, PIPE_BUF);  // what a ready pipe takes without blocking
    }
    return ::write(descriptor_, bytes.data(), count);
  }

  int descriptor_;
};

}  // namespace

std::unique_ptr<OutputSink> descriptor_sink(int descriptor) { return std::make_unique<DescriptorSink>(descriptor); }

}  // namespace zephlist
