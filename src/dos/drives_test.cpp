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

}  // namespace
}  // namespace zephlist
