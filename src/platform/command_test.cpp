/*
 * Tests how a command line reaches the interpreter, how start errors are reported, how the
 * interpreter's path is chosen and how the host starter behaves. The CommandInterpreter tests use
 * a recording starter, so they launch nothing and can inspect the arguments or set the result. The
 * HostProcessStarter tests run real programs and files in a temporary directory, so they need a
 * POSIX host with /bin/sh.
 */
#include "platform/command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "support/failure_of.h"
#include "support/run_fixture.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

// Member order matters: console is built on transcript, and commands on starter and console, so
// each must be declared after what it uses.
struct CommandInterpreterTest : ::testing::Test {
  std::string transcript;
  std::unique_ptr<Console> console = testing::test_console(transcript);
  testing::RecordingStarter starter;
  CommandInterpreter commands{starter, *console, "/opt/z/libexec/zephlist/zcommand"};
};

TEST_F(CommandInterpreterTest, HandsTheLineOverBehindSlashC) {
  // The line travels as a single argument, blanks and redirection included; splitting it is left
  // to the interpreter.
  commands.run("PKZIP C:\\FILES\\QCFILE.ZIP C:\\BBS\\WORK\\FILE_ID.DIZ >NUL:", Site::command_1);
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.programs[0], "/opt/z/libexec/zephlist/zcommand");
  EXPECT_EQ(starter.started[0],
            (std::vector<std::string>{"/opt/z/libexec/zephlist/zcommand", "/C",
                                      "PKZIP C:\\FILES\\QCFILE.ZIP C:\\BBS\\WORK\\FILE_ID.DIZ >NUL:"}));
}

TEST_F(CommandInterpreterTest, RunsALineOf124CharactersButRefuses125) {
  commands.run(std::string(124, 'x'), Site::command_2);
  EXPECT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(testing::failure_of([&] { commands.run(std::string(125, 'x'), Site::command_3); }),
            "Illegal function call at 0053:0008");
  // Still one start, from the 124-character line: the longer one is refused before the starter is
  // called.
  EXPECT_EQ(starter.started.size(), 1u);
}

TEST_F(CommandInterpreterTest, StartFailuresAreIllegalFunctionCallExceptLackOfMemory) {
  const std::pair<HostError, const char*> cases[] = {
      {HostError::not_found, "Illegal function call at 0052:0007"},
      {HostError::access_denied, "Illegal function call at 0052:0007"},
      {HostError::sharing_violation, "Illegal function call at 0052:0007"},
      {HostError::other, "Illegal function call at 0052:0007"},
      {HostError::out_of_memory, "Out of memory at 0052:0007"},
  };
  for (const auto& [error, report] : cases) {
    // The recording starter hands this value back from the next run, standing in for a host that
    // cannot start the program.
    starter.result = error;
    EXPECT_EQ(testing::failure_of([&] { commands.run("DEL \\FILE_ID.DIZ", Site::command_2); }), report);
  }
}

TEST(InterpreterPath, ComspecByItsExactNameElseTheBundledOne) {
  EXPECT_EQ(interpreter_path({{"COMSPEC", "/usr/local/bin/cmd"}}, "/opt/z/bin/zephlist"), "/usr/local/bin/cmd");
  // A COMSPEC that is set but empty still counts and gives an empty path; the bundled interpreter
  // is used only when the name is absent.
  EXPECT_EQ(interpreter_path({{"COMSPEC", ""}}, "/opt/z/bin/zephlist"), "");
  EXPECT_EQ(interpreter_path({{"ComSpec", "/x"}, {"COMSPEC2", "/y"}}, "/opt/z/bin/zephlist"),
            "/opt/z/libexec/zephlist/zcommand");
  // The bundled path replaces the program's bin directory with libexec beside it, so
  // /usr/bin/zephlist leads to /usr/libexec. A relative program path gives no result.
  EXPECT_EQ(interpreter_path({}, "/usr/bin/zephlist"), "/usr/libexec/zephlist/zcommand");
  EXPECT_EQ(interpreter_path({}, ""), "");  // the program's path unknown
  EXPECT_EQ(interpreter_path({}, "bin/zephlist"), "");
}

TEST(RunningProgramPath, IsThisTestBinary) {
  // Only the file name is compared, so the build directory may vary but the test binary's name may
  // not.
  EXPECT_EQ(std::filesystem::path(running_program_path()).filename(), "zephlist_tests");
}

struct HostProcessStarterTest : ::testing::Test {
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/zephlist-command-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string make_file(const std::string& name, const std::string& content, mode_t mode) {
    const std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the mode is set and before anything tries to run the file.
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
    return path;
  }
  // A file that cannot be opened reads as an empty string, so a missing output shows up as a
  // failed comparison.
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string dir;
};

TEST_F(HostProcessStarterTest, WaitsForTheProgramWithItsArgumentsAndEnvironment) {
  ::setenv("ZEPHLIST_COMMAND_TEST", "inherited", 1);
  const std::string out = dir + "/out";
  // The shell takes the argument after the script as $0, here the output path, and the next as $1.
  // The sleep delays the write, so reading the file straight after the call succeeds only if the
  // starter really waited.
  const HostError result = host_process_starter().run_and_wait(
      "/bin/sh", {"sh", "-c", "sleep 0.1; printf '%s|%s' \"$1\" \"$ZEPHLIST_COMMAND_TEST\" >\"$0\"; exit 3", out,
                  "a & b"});
  ::unsetenv("ZEPHLIST_COMMAND_TEST");
  EXPECT_EQ(result, HostError::none);  // the program's own status is not looked at
  EXPECT_EQ(read_file(out), "a & b|inherited");
}

TEST_F(HostProcessStarterTest, ReportsWhyAProgramCouldNotBeStarted) {
  const std::string missing = dir + "/missing";
  const std::string not_executable = make_file("plain", "#!/bin/sh\n", 0644);
  // The execute bit is set but the content has no format the host can run, which separates this
  // case from the access_denied one.
  const std::string not_a_program = make_file("garbage", "\x01\x02\x03 not a program\n", 0755);
  EXPECT_EQ(host_process_starter().run_and_wait(missing, {missing}), HostError::not_found);
  EXPECT_EQ(host_process_starter().run_and_wait(not_executable, {not_executable}), HostError::access_denied);
  EXPECT_EQ(host_process_starter().run_and_wait(not_a_program, {not_a_program}), HostError::other);
  EXPECT_EQ(host_process_starter().run_and_wait("", {""}), HostError::not_found);
}

}  // namespace
}  // namespace zephlist
