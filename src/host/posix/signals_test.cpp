/*
 * Runs in a child process, where exit code 3 means that the ignored SIGHUP left nothing pending
 * and that SIGTERM was still recorded.
 */
#include "host/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

namespace zephlist {
namespace {

TEST(Signals, AnIgnoredSignalStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        install_interrupt_handlers();
        std::raise(SIGHUP);
        const bool ignored = pending_signal() == 0;
        std::raise(SIGTERM);
        _exit(ignored && pending_signal() == SIGTERM ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zephlist
