#include "install/bundled_tools.h"

#include <gtest/gtest.h>

#include <set>

#include "support/memory_host_files.h"

namespace zephlist {
namespace {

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
  EXPECT_FALSE(runs_bundled_archiver(files, "/own/zcommand", rules));
  path = {"/bin"};
  EXPECT_TRUE(runs_bundled_archiver(files, "/own/zcommand", rules));
  EXPECT_FALSE(runs_bundled_archiver(files, "", rules));
}

}  // namespace
}  // namespace zephlist
