#include "dos/drives.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

// Windows paths: every letter is its Windows drive unless mapped, letters and
// ASCII case do not matter, shares hold no drive unless one is mapped there.
TEST(Drives, WindowsPaths) {
  const auto windows = [](const std::map<std::string, std::string>& environment, const std::string& cwd) {
    auto result = drives_from_environment(environment, cwd, HostSyntax::windows);
    if (const std::string* message = std::get_if<std::string>(&result)) ADD_FAILURE() << *message;
    return std::get_if<Drives>(&result) != nullptr ? std::get<Drives>(result) : Drives{};
  };
  const Drives plain = windows({}, "c:\\Users\\Sysop\\BBS\\");
  EXPECT_EQ(plain.syntax, HostSyntax::windows);
  EXPECT_EQ(plain.current_drive, 'C');
  EXPECT_EQ(plain.current_dir, (std::vector<std::string>{"Users", "Sysop", "BBS"}));
  EXPECT_EQ(plain.root('C'), "C:");
  EXPECT_EQ(plain.root('Q'), "Q:");

  const Drives mapped = windows({{"ZEPHLIST_DRIVE_C", "Q:\\emu\\c\\"}, {"ZEPHLIST_DRIVE_S", "\\\\server\\share"}},
                                "q:/EMU/C/bbs");
  EXPECT_EQ(mapped.root('C'), "Q:/emu/c");
  EXPECT_EQ(mapped.root('S'), "//server/share");
  EXPECT_EQ(mapped.current_drive, 'C');
  EXPECT_EQ(mapped.current_dir, std::vector<std::string>{"bbs"});
  const Drives share = windows({{"ZEPHLIST_DRIVE_S", "\\\\server\\share"}}, "\\\\SERVER\\share\\bbs\\..\\Files");
  EXPECT_EQ(share.current_drive, 'S');
  EXPECT_EQ(share.current_dir, std::vector<std::string>{"Files"});

  // The current directory in DOS's spelling: 0x81 for the u-umlaut.
  EXPECT_EQ(windows({}, "C:\\M\xC3\xBCller").current_dir, std::vector<std::string>{"M\x81ller"});

  // A share nobody mapped, and a directory DOS cannot name, are setup errors.
  for (const char* cwd : {"\\\\server\\share\\bbs", "C:\\\xC3\xA3o"}) {
    const auto result = drives_from_environment({}, cwd, HostSyntax::windows);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << cwd;
    EXPECT_NE(std::get<std::string>(result).find(cwd), std::string::npos) << std::get<std::string>(result);
  }
}

// The one rule for an absolute host path: the program's drive mappings, the
// DOSBox mounts, the program's own path and the bundled interpreter's PATH
// entries all go by it.
TEST(Drives, AbsoluteHostPaths) {
  const struct {
    const char* path;
    HostSyntax syntax;
    bool absolute;
  } cases[] = {
      {"/srv/bbs", HostSyntax::posix, true},
      {"/", HostSyntax::posix, true},
      {"srv/bbs", HostSyntax::posix, false},
      {"", HostSyntax::posix, false},
      {"C:\\BBS", HostSyntax::posix, false},
      {"C:\\BBS", HostSyntax::windows, true},
      {"c:/bbs", HostSyntax::windows, true},
      {"C:", HostSyntax::windows, true},  // the drive's root, as the host bodies read it
      {"C:BBS", HostSyntax::windows, false},  // relative to the drive's current directory
      {"\\\\server\\share\\BBS", HostSyntax::windows, true},
      {"//server/share", HostSyntax::windows, true},
      {"\\\\server", HostSyntax::windows, false},
      {"\\BBS", HostSyntax::windows, false},
      {"BBS", HostSyntax::windows, false},
      {"1:\\BBS", HostSyntax::windows, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_absolute_host_path(c.path, c.syntax), c.absolute)
        << c.path << (c.syntax == HostSyntax::windows ? " (windows)" : " (posix)");
  }
}

}  // namespace
}  // namespace zephlist
