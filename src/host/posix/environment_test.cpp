// Drives on POSIX paths, with real directories and links.
#include "dos/drives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::TempDir;

// A message is recorded as a failure without stopping the test, which goes on with empty Drives.
Drives drives_for(const std::map<std::string, std::string>& environment, const std::string& working_directory) {
  auto result = drives_from_environment(environment, working_directory);
  if (const std::string* message = std::get_if<std::string>(&result)) ADD_FAILURE() << *message;
  return std::get_if<Drives>(&result) != nullptr ? std::get<Drives>(result) : Drives{};
}

TEST(Drives, UnmappedCIsTheHostRoot) {
  const Drives drives = drives_for({{"HOME", "/root"}}, "/home/sysop/bbs");
  // The host's root directory is held as an empty string, which differs from the missing value of
  // an unmapped letter.
  EXPECT_EQ(drives.root('C'), "");
  EXPECT_EQ(drives.current_drive, 'C');
  EXPECT_EQ(drives.current_dir, (std::vector<std::string>{"home", "sysop", "bbs"}));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == 'C') continue;
    EXPECT_FALSE(drives.root(letter).has_value()) << letter;
  }
}

TEST(Drives, DeepestMappedDriveHoldingTheWorkingDirectoryIsCurrent) {
  TempDir temp;
  temp.make_directory("c/BBS/Data");
  // All three drives hold the working directory. D lies deepest, at c/BBS, which leaves just
  // "Data" as the current directory, and the slash at the end of C's mapping is dropped.
  const Drives drives = drives_for(
      {{"ZEPHLIST_DRIVE_C", temp / "c/"}, {"ZEPHLIST_DRIVE_D", temp / "c/BBS"}, {"ZEPHLIST_DRIVE_E", temp.path()}},
      temp / "c/BBS/Data");
  EXPECT_EQ(drives.root('C'), temp / "c");
  EXPECT_EQ(drives.current_drive, 'D');
  EXPECT_EQ(drives.current_dir, std::vector<std::string>{"Data"});

  // At a drive's root the current directory is empty.
  const Drives at_root = drives_for({{"ZEPHLIST_DRIVE_C", temp / "c"}}, temp / "c");
  EXPECT_EQ(at_root.current_drive, 'C');
  EXPECT_TRUE(at_root.current_dir.empty());

  // Two drives on one directory: the first letter.
  const Drives tie = drives_for({{"ZEPHLIST_DRIVE_F", temp / "c"}, {"ZEPHLIST_DRIVE_C", temp / "c"}}, temp / "c/BBS");
  // F comes first in the list above, yet C wins, so the order of the letters decides and not that
  // of the mappings.
  EXPECT_EQ(tie.current_drive, 'C');
}

TEST(Drives, MappingsAreNormalisedAndLinksResolved) {
  TempDir temp;
  temp.make_directory("real/BBS");
  // C is mapped through the link while the working directory is given by its real path, so the two
  // match only if the link is resolved.
  std::filesystem::create_directory_symlink(temp / "real", temp / "link");
  const Drives drives = drives_for({{"ZEPHLIST_DRIVE_C", temp / "link"},
                                    {"ZEPHLIST_DRIVE_E", "/nonexistent//./a/../b/"},
                                    {"ZEPHLIST_DRIVE_F", "rel"},
                                    {"ZEPHLIST_DRIVE_G", "/"},
                                    {"ZEPHLIST_DRIVE_H", ""},
                                    {"ZEPHLIST_DRIVE_i", "/tmp"}},
                                   temp / "real/BBS");
  EXPECT_EQ(drives.current_drive, 'C');
  EXPECT_EQ(drives.current_dir, std::vector<std::string>{"BBS"});
  // Nothing exists at this path, so it is tidied as text: the doubled slash, the dot and the last
  // slash go, and "a/.." cancels out.
  EXPECT_EQ(drives.root('E'), "/nonexistent/b");
  EXPECT_EQ(drives.root('F'), temp / "real/BBS/rel");  // relative to the working directory
  EXPECT_EQ(drives.root('G'), "");
  EXPECT_FALSE(drives.root('H').has_value());  // an empty value maps nothing
  EXPECT_FALSE(drives.root('I').has_value());  // only upper-case letters name drives
}

TEST(Drives, NoDriveHoldingTheWorkingDirectoryIsTheSetupMessage) {
  TempDir temp;
  temp.make_directory("bb");
  temp.make_directory("bbs");
  // The name "bb" is a leading part of "bbs" but not its parent directory; comparing characters
  // alone would wrongly put the working directory on C.
  const auto result =
      drives_from_environment({{"ZEPHLIST_DRIVE_C", temp / "bb"}, {"ZEPHLIST_DRIVE_D", "/srv/d"}}, temp / "bbs");
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  const std::string& message = std::get<std::string>(result);
  // The message has to name the working directory and each mapping, all on one line.
  EXPECT_NE(message.find(temp / "bbs"), std::string::npos) << message;
  EXPECT_NE(message.find("C: " + temp / "bb"), std::string::npos) << message;
  EXPECT_NE(message.find("D: /srv/d"), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;

  // A working directory the host could not tell lies on no drive either.
  EXPECT_TRUE(std::holds_alternative<std::string>(drives_from_environment({}, "")));
}

}  // namespace
}  // namespace zephlist
