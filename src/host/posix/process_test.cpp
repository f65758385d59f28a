// The POSIX process starter, starting real programs.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "install/bundled_tools.h"


namespace zephlist {
namespace {

// Each test works in a fresh directory of its own, made before the body runs and removed with
// everything in it afterwards, so no file carries over from one test to the next.
struct HostProcessStarterTest : ::testing::Test {
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place; the finished name is then
    // copied into dir.
    char pattern[] = "/tmp/zephlist-command-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string make_file(const std::string& name, const std::string& content, mode_t mode) {
    const std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is written out and
    // no descriptor is open for writing when a test executes the file. Linux refuses to execute a
    // file that is open for writing.
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
    return path;
  }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string dir;
};

TEST_F(HostProcessStarterTest, WaitsForTheProgramWithItsArgumentsAndEnvironment) {
  ::setenv("ZEPHLIST_COMMAND_TEST", "inherited", 1);
  const std::string out = dir + "/out";
  const HostError result = host_process_starter().run_and_wait(
      "/bin/sh",
      {"sh", "-c", "sleep 0.1; printf '%s|%s' \"$1\" \"$ZEPHLIST_COMMAND_TEST\" >\"$0\"; exit 3", out, "a & b"});
  ::unsetenv("ZEPHLIST_COMMAND_TEST");
  EXPECT_EQ(result, HostError::none);  // the program's own status is not looked at
  EXPECT_EQ(read_file(out), "a & b|inherited");
}

TEST_F(HostProcessStarterTest, ReportsWhyAProgramCouldNotBeStarted) {
  const std::string missing = dir + "/missing";
  const std::string not_executable = make_file("plain", "#!/bin/sh\n", 0644);
  // The mode allows execution, so execv gets past the permission check and fails on the format
  // instead. Unlike execvp, it does not fall back to running the file with a shell.
  const std::string not_a_program = make_file("garbage", "\x01\x02\x03 not a program\n", 0755);
  EXPECT_EQ(host_process_starter().run_and_wait(missing, {missing}), HostError::not_found);
  EXPECT_EQ(host_process_starter().run_and_wait(not_executable, {not_executable}), HostError::access_denied);
  EXPECT_EQ(host_process_starter().run_and_wait(not_a_program, {not_a_program}), HostError::other);
  EXPECT_EQ(host_process_starter().run_and_wait("", {""}), HostError::not_found);
}

TEST_F(HostProcessStarterTest, NoDescendantOutlivesTheCommand) {
  // The run adopts what left the command's group as its subreaper, which
  // QEMU's user emulation does not pass on to the kernel.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) GTEST_SKIP() << "no child subreaper here";
  // Left running in the command's group, in a session of its own, and one
  // that ignores SIGTERM, which is killed after the grace period.
  const std::string pids = dir + "/pids";
  const HostError result = host_process_starter().run_and_wait(
      "/bin/sh", {"sh", "-c",
                  "sleep 60 & echo $! >>\"$0\"; setsid sleep 60 & echo $! >>\"$0\";"
                  " (trap '' TERM; exec sleep 60) & echo $! >>\"$0\"",
                  pids});
  EXPECT_EQ(result, HostError::none);
  std::ifstream noted(pids);
  int count = 0;
  for (pid_t pid; noted >> pid; ++count) EXPECT_NE(::kill(pid, 0), 0) << pid << " is left";  // reaped as well
  EXPECT_EQ(count, 3);
}

// This build's place: the installed helper folder, which a program that
// cannot tell where it lies falls back on, is absolute.
TEST(InterpreterPath, ThisBuildFallsBackOnItsInstalledHelperFolder) {
  const std::string installed = installed_helper_directory();
  EXPECT_TRUE(installed.starts_with("/")) << installed;
  EXPECT_EQ(interpreter_path({}, "bin/zephlist"), installed + "/zcommand");
}

}  // namespace
}  // namespace zephlist
