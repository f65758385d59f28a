// Commands on Windows: the interpreter chosen without COMSPEC, and the
// starter on CreateProcessW with its job.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/signals.h"
#include "host/win32/signals.h"
#include "install/bundled_tools.h"

namespace zephlist {
namespace {

// This build's place: the helper folder is the program's own, and there is
// no installed one to fall back on.
TEST(InterpreterPath, ThisBuildFindsTheHelperBesideTheProgram) {
  EXPECT_EQ(interpreter_path({}, "C:\\zephlist\\bin\\zephlist.exe"), "C:\\zephlist\\bin\\zcommand.exe");
  EXPECT_EQ(interpreter_path({}, "zephlist.exe"), "");
}

std::string system_program(const char* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  std::string path;
  for (UINT i = 0; i < length; ++i) path += static_cast<char>(folder[i]);  // ASCII on every Windows
  return path + "\\" + name;
}

TEST(HostProcessStarter, RunsAProgramAndReportsOneThatCannotStart) {
  ProcessStarter& starter = host_process_starter();
  const std::string cmd = system_program("cmd.exe");
  EXPECT_EQ(starter.run_and_wait(cmd, {cmd, "/C", "exit 3"}), HostError::none);
  EXPECT_EQ(starter.run_and_wait("C:\\no such folder\\zcommand.exe", {"x", "/C", "DEL X"}), HostError::path_not_found);
  EXPECT_NE(starter.run_and_wait("", {"", "/C", "DEL X"}), HostError::none);
}

// In a child process, since an interrupt once recorded stays recorded.
TEST(HostProcessStarter, AnInterruptEndsACommandThatDoesNotEndByItself) {
  EXPECT_EXIT(
      {
        const std::string cmd = system_program("cmd.exe");
        std::thread interrupter([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          on_console_control(CTRL_BREAK_EVENT);
        });
        const auto start = std::chrono::steady_clock::now();
        // A command that would wait a minute, started with no console to
        // hand it the Ctrl-Break itself.
        const HostError result = host_process_starter().run_and_wait(cmd, {cmd, "/C", "ping -n 60 127.0.0.1 >NUL"});
        const auto waited = std::chrono::steady_clock::now() - start;
        interrupter.join();
        // Ended after its moment of grace, long before its minute.
        const bool ended = waited >= std::chrono::seconds(3) && waited < std::chrono::seconds(20);
        std::_Exit(result == HostError::none && ended ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zephlist
