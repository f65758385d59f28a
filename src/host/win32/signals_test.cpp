// The console's control events through their handler, since no console
// gives a test a real Ctrl-C: each ends the run by the interrupt path.

#include "host/win32/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "dos/failure.h"
#include "host/signals.h"
#include "run/run_sequence.h"
#include "support/internals.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

TEST(ConsoleControl, EachEventIsAnInterruptWithItsOwnNumber) {
  EXPECT_EQ(signal_of_control_event(CTRL_C_EVENT), SIGINT);
  EXPECT_EQ(signal_of_control_event(CTRL_BREAK_EVENT), SIGBREAK);
  EXPECT_EQ(signal_of_control_event(CTRL_CLOSE_EVENT), 1);
  EXPECT_EQ(signal_of_control_event(CTRL_LOGOFF_EVENT), SIGTERM);
  EXPECT_EQ(signal_of_control_event(CTRL_SHUTDOWN_EVENT), SIGTERM);
  EXPECT_EQ(signal_of_control_event(99), 0);
  EXPECT_FALSE(on_console_control(99)) << "an unknown event is left to the next handler";
}

// In a child process, since an interrupt once recorded stays recorded.
TEST(ConsoleControl, CtrlCIsRecordedWakesWaitsAndIsThrownByTheNextOperation) {
  EXPECT_EXIT(
      {
        install_interrupt_handlers();
        check_interrupt();  // nothing yet
        const bool handled = on_console_control(CTRL_C_EVENT) == TRUE;
        const bool woken = ::WaitForSingleObject(interrupt_event(), 0) == WAIT_OBJECT_0;
        int thrown = 0;
        try {
          check_interrupt();
        } catch (const Interrupted& interrupted) {
          thrown = interrupted.signal_number();
        }
        std::_Exit(handled && woken && thrown == SIGINT && pending_signal() == SIGINT ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

// Ctrl-C while a command runs: the run ends by the interrupt path, with
// every file closed, the log's lines whole, and status 130.
TEST(ConsoleControl, CtrlCDuringACommandEndsTheRunWithItsFilesClosed) {
  EXPECT_EXIT(
      {
        install_interrupt_handlers();
        testing::RunFixture fixture;
        fixture.write_standard_config();
        fixture.write("BBS/database.cfg", testing::area_record("UTILS", "DOS Utilities", 1));
        fixture.write("BBS/DATA/UTILS.DAT", testing::file_record("EDIT45.ZIP", 9413, "Small text editor"));
        int commands = 0;
        fixture.starter.on_run = [&](const std::vector<std::string>&) {
          ++commands;
          on_console_control(CTRL_C_EVENT);
        };
        const int status = run_to_end(fixture.platform(), " c:\\files 555-0199");
        const bool closed = fixture.disk().open_handles() == 0 && testing::open_count(fixture.files()) == 0;
        const std::string log = fixture.read("BBS/LOGS/bbs.log");
        const bool whole = !log.empty() && log.ends_with("\r\n");
        std::_Exit(status == 130 && commands == 1 && closed && whole ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zephlist
