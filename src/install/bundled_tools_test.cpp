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

// Whether the archiver found is the bundled one, by the folder it lies in:
// the interpreter's own, spelled the same once normalised or reached through
// a link, and not another folder or one that is missing.
TEST(RunsBundledArchiver, WhenTheArchiverLiesInTheInterpretersOwnFolder) {
  testing::MemoryHostFiles files;
  for (const char* folder : {"/own", "/other"}) files.make_directory(folder);
  files.write_file("/own/PKZIP", "");
  files.make_link("/alias", "/own", 0);
  struct Case {
    const char* interpreter;
    const char* path;
    bool bundled;
  };
  const Case cases[] = {
      {"/own/zcommand", "/own", true},   {"/x/../own/zcommand", "/own", true},  // /x is missing: the spelling tells
      {"/alias/zcommand", "/own", true},                                        // the same directory
      {"/own/zcommand", "/alias", true}, {"/other/zcommand", "/own", false},   {"/gone/zcommand", "/own", false},
  };
  for (const Case& c : cases) {
    const ProgramRules rules{HostSyntax::posix, [&] { return std::vector<std::string>{c.path}; },
                             [](std::string_view command) { return std::vector<std::string>{std::string(command)}; },
                             [](const std::string&) { return true; }};
    EXPECT_EQ(runs_bundled_archiver(files, c.interpreter, rules), c.bundled)
        << c.interpreter << " with PATH " << c.path;
  }
}

// The interpreter's path for a host's place: the one its variable names by
// that exact name, else the bundled one beside the program's own folder,
// else the installed one.
TEST(InterpreterPath, TheHostsVariableByItsExactNameElseTheBundledOne) {
  const InterpreterPlace posix{
      HostSyntax::posix, {"COMSPEC", "zcommand"}, "../libexec/zephlist", "/usr/local/libexec/zephlist"};
  EXPECT_EQ(interpreter_path({{"COMSPEC", "/usr/local/bin/cmd"}}, "/opt/z/bin/zephlist", posix), "/usr/local/bin/cmd");
  EXPECT_EQ(interpreter_path({{"COMSPEC", ""}}, "/opt/z/bin/zephlist", posix), "");
  EXPECT_EQ(interpreter_path({{"ComSpec", "/x"}, {"COMSPEC2", "/y"}}, "/opt/z/bin/zephlist", posix),
            "/opt/z/libexec/zephlist/zcommand");
  EXPECT_EQ(interpreter_path({}, "/usr/bin/zephlist", posix), "/usr/libexec/zephlist/zcommand");
  EXPECT_EQ(interpreter_path({}, "/usr/bin/a\\zephlist", posix), "/usr/libexec/zephlist/zcommand");
  // The program's path unknown, or only relative: the installed tree's.
  EXPECT_EQ(interpreter_path({}, "", posix), "/usr/local/libexec/zephlist/zcommand");
  EXPECT_EQ(interpreter_path({}, "bin/zephlist", posix), "/usr/local/libexec/zephlist/zcommand");
  // A host whose COMSPEC is no DOS interpreter names its own variable.
  InterpreterPlace own = posix;
  own.names = {"ZEPHLIST_COMSPEC", "zcommand"};
  EXPECT_EQ(interpreter_path({{"COMSPEC", "/bin/cmd"}}, "/usr/bin/zephlist", own), "/usr/libexec/zephlist/zcommand");
  EXPECT_EQ(interpreter_path({{"COMSPEC", "/bin/cmd"}, {"ZEPHLIST_COMSPEC", "/opt/dos"}}, "/usr/bin/zephlist", own),
            "/opt/dos");
}

// Windows paths, with no installed tree to fall back on: the helper folder
// is the program's own.
TEST(InterpreterPath, WindowsIgnoresComspecForTheBundledOneOrZephlistComspec) {
  const InterpreterPlace windows{HostSyntax::windows, {"ZEPHLIST_COMSPEC", "zcommand.exe"}, "../bin", ""};
  const std::string program = "C:\\zephlist\\bin\\zephlist.exe";
  EXPECT_EQ(interpreter_path({{"COMSPEC", "C:\\windows\\system32\\cmd.exe"}}, program, windows),
            "C:\\zephlist\\bin\\zcommand.exe");
  EXPECT_EQ(interpreter_path({{"ZEPHLIST_COMSPEC", "D:\\DOS\\COMMAND.EXE"}}, program, windows),
            "D:\\DOS\\COMMAND.EXE");
  EXPECT_EQ(interpreter_path({}, "C:/zephlist/bin/zephlist.exe", windows), "C:\\zephlist\\bin\\zcommand.exe");
  EXPECT_EQ(interpreter_path({},
                             "C:\\Pr\xC3\xBC"
                             "fung\\bin\\zephlist.exe",
                             windows),
            "C:\\Pr\xC3\xBC"
            "fung\\bin\\zcommand.exe");
  EXPECT_EQ(interpreter_path({}, "zephlist.exe", windows), "");
}

}  // namespace
}  // namespace zephlist
