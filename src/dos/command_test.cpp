#include "dos/command.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "support/failure_of.h"
#include "support/memory_host_files.h"
#include "support/run_fixture.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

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
    starter.result = error;
    EXPECT_EQ(testing::failure_of([&] { commands.run("DEL \\FILE_ID.DIZ", Site::command_2); }), report);
  }
}

// The search for a program on the in-memory disk, with a host's rules of its
// own: PATH's folders in order before the interpreter's own folder, a name
// matched ignoring case, a file that is no program passed over, and a
// command with a path or a drive not looked up at all.
TEST(FindProgram, SearchesPathThenTheOwnFolderWithTheHostsRules) {
  testing::MemoryHostFiles files;
  for (const char* folder : {"/bin", "/usr", "/usr/bin", "/own"}) files.make_directory(folder);
  for (const char* file : {"/bin/readme", "/usr/bin/PKZip", "/own/PKZIP", "/own/tool", "/own/readme"})
    files.write_file(file, "");
  const std::set<std::string> programs = {"/usr/bin/PKZip", "/own/PKZIP", "/own/tool"};
  std::vector<std::string> path = {"/bin", "/usr/bin"};
  const ProgramRules rules{HostSyntax::posix, [&] { return path; },
                           [](std::string_view command) { return std::vector<std::string>{std::string(command)}; },
                           [&](const std::string& file) { return programs.contains(file); }};
  EXPECT_EQ(find_program(files, "pkzip", "/own", rules), "/usr/bin/PKZip");
  EXPECT_EQ(find_program(files, "TOOL", "/own", rules), "/own/tool");
  EXPECT_EQ(find_program(files, "tool", "", rules), std::nullopt);
  EXPECT_EQ(find_program(files, "readme", "/own", rules), std::nullopt);
  for (const char* command : {"own/tool", "C:TOOL", "..", "."})
    EXPECT_EQ(find_program(files, command, "/", rules), std::nullopt) << command;

  // The bundled archiver runs only when what the bundled interpreter finds
  // for PKZIP lies in its own folder.
  std::string transcript;
  const std::unique_ptr<Console> console = testing::test_console(transcript);
  testing::RecordingStarter starter;
  const CommandInterpreter bundled(starter, *console, "/own/zcommand", true, rules);
  EXPECT_FALSE(bundled.runs_bundled_archiver(files));
  path = {"/bin"};
  EXPECT_TRUE(bundled.runs_bundled_archiver(files));
  EXPECT_FALSE(CommandInterpreter(starter, *console, "/own/zcommand", false, rules).runs_bundled_archiver(files));
}

}  // namespace
}  // namespace zephlist
