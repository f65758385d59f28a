// The descriptor sink behind the console's output buffer: pipes that fill,
// a device that is full, a run stopped while nobody reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "console/transcript.h"
#include "dos/console.h"
#include "dos/failure.h"
#include "host/posix/output_sink.h"
#include "host/signals.h"
#include "support/failure_of.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

TEST(ConsoleTranscript, AFinishedLineReachesTheOutputWithoutWaitingForTheBuffer) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  {
    // The block ends the console's life before the pipe is closed below; the sink itself does not
    // close the descriptor.
    Console console(make_transcript_device(std::make_unique<OutputBuffer>(descriptor_sink(pipe_ends[1])),
                                           std::make_unique<testing::LinesKeyboard>(""),
                                           TranscriptBytes{true, false}));
    console.write_line("Opening ZEPHLIST");
    pollfd ready{pipe_ends[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 0), 1);  // there already, long before 64 KiB
    char bytes[64];
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(::read(pipe_ends[0], bytes, sizeof bytes))),
              "Opening ZEPHLIST\n");
    console.finish();
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST(OutputBuffer, HoldsBytesUntilFlushedOrFull) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // A read from the empty pipe then returns -1 at once instead of hanging the test.
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  // One thread both writes and reads here, so the pipe, at 1 MiB, must take the 64 KiB block below
  // without blocking.
  ASSERT_GT(::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), 0);
  {
    OutputBuffer output(descriptor_sink(ends[1]));
    output.append("line\n");
    char byte;
    EXPECT_EQ(::read(ends[0], &byte, 1), -1) << "written before a flush";
    output.flush();
    char got[8] = {};
    // These 5 bytes are all of "line\n", so the pipe is empty again and the next byte read can
    // only come from the block of z.
    EXPECT_EQ(::read(ends[0], got, sizeof got), 5);
    // 65536 bytes with no flush after them: only the buffer's own limit can send them on.
    output.append(std::string(64 * 1024, 'z'));
    EXPECT_EQ(::read(ends[0], got, 1), 1) << "a full buffer is written";
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(OutputBuffer, FailedWriteIsTheConsolesFailureOnce) {
  // Opening this device succeeds, but each write to it fails with ENOSPC, so the error first shows
  // when the buffer is written.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  OutputBuffer output(descriptor_sink(full));
  output.append("x");
  EXPECT_EQ(testing::failure_of([&] { output.flush(); }),
            "Disk full at " + code_location_text({Site::console, Operation::write}));
  // The sink would fail again, so a quiet flush shows that the failure is not raised a second
  // time.
  output.append("report");
  EXPECT_NO_THROW(output.flush());
  ::close(full);
}

// Runs in a child, since the recorded signal would stay pending for later tests. 200 KiB cannot
// fit the small pipe, so the first write blocks with part of its bytes queued. Once SIGTERM is
// recorded, the sink polls for room for a limited time and reports 0 bytes written, which lets
// append and flush return. Exit code 3 needs both the pending signal and a byte in the pipe.
TEST(OutputBuffer, UnreadOutputDoesNotHoldARunBeingStopped) {
  EXPECT_EXIT(
      {
        ::alarm(30);  // a hang ends the child with SIGALRM
        int ends[2];
        if (::pipe(ends) != 0) _exit(4);
        ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
        OutputBuffer output(descriptor_sink(ends[1]));
        // Blocked in a write to a pipe nobody reads when the signal comes.
        const pthread_t writer = ::pthread_self();
        // The signal comes once the pipe is full, the writer blocked in it.
        std::thread stopper([writer, reader = ends[0]] {
          // The kernel may round the requested size up, so the real capacity is asked for.
          const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
          // FIONREAD gives the bytes still unread. Waiting for a full pipe also means the handlers
          // are installed by then, as they are set before the first append; otherwise SIGTERM
          // would simply end the child.
          for (int queued = 0; ::ioctl(reader, FIONREAD, &queued) == 0 && queued < capacity;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          ::pthread_kill(writer, SIGTERM);
        });
        install_interrupt_handlers();
        output.append(std::string(200 * 1024, 'x'));
        output.append("more");
        output.flush();
        stopper.join();
        char byte;
        _exit(pending_signal() == SIGTERM && ::read(ends[0], &byte, 1) == 1 ? 3 : 5);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zephlist
