/*
 * Checks that a command line reaches the starter whole, as one argument behind /C, that its length
 * is limited, and that a failed start surfaces as a DOS error with an address. The starter keeps
 * each program and argument list for the tests to read, and its result field sets what a start
 * returns.
 */
#include "dos/command.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "support/failure_of.h"
#include "support/run_fixture.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

// Member order matters: console is built from transcript, and commands from starter and console,
// so each comes after what it uses.
struct CommandInterpreterTest : ::testing::Test {
  std::string transcript;
  std::unique_ptr<Console> console = testing::test_console(transcript);
  testing::RecordingStarter starter;
  CommandInterpreter commands{starter, *console, "/opt/z/libexec/zephlist/zcommand"};
};

TEST_F(CommandInterpreterTest, HandsTheLineOverBehindSlashC) {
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
  // The length is checked before the starter is called, so the count stays at the 1 of the
  // accepted line.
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
  // The site is the same for each case, so the address stays 0052:0007 and only the message varies
  // with the host error.
  for (const auto& [error, report] : cases) {
    starter.result = error;
    EXPECT_EQ(testing::failure_of([&] { commands.run("DEL \\FILE_ID.DIZ", Site::command_2); }), report);
  }
}

}  // namespace
}  // namespace zephlist
