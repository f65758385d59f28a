#include "dos/drives.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

// A host without links: a path is as real as it is written.
std::optional<std::string> no_links(const std::string&) { return std::nullopt; }

Drives drives_for(const std::map<std::string, std::string>& environment, const std::string& working_directory,
                  const RealPath& real_path = no_links) {
  auto result = drives_from_environment(environment, working_directory, HostSyntax::posix, real_path);
  if (const std::string* message = std::get_if<std::string>(&result)) ADD_FAILURE() << *message;
  return std::get_if<Drives>(&result) != nullptr ? std::get<Drives>(result) : Drives{};
}

TEST(Drives, UnmappedCIsTheHostRoot) {
  const Drives drives = drives_for({{"HOME", "/root"}}, "/home/sysop/bbs");
  EXPECT_EQ(drives.root('C'), "");
  EXPECT_EQ(drives.current_drive, 'C');
  EXPECT_EQ(drives.current_dir, (std::vector<std::string>{"home", "sysop", "bbs"}));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == 'C') continue;
    EXPECT_FALSE(drives.root(letter).has_value()) << letter;
  }
}

TEST(Drives, DeepestMappedDriveHoldingTheWorkingDirectoryIsCurrent) {
  const Drives drives =
      drives_for({{"ZEPHLIST_DRIVE_C", "/srv/c/"}, {"ZEPHLIST_DRIVE_D", "/srv/c/BBS"}, {"ZEPHLIST_DRIVE_E", "/srv"}},
                 "/srv/c/BBS/Data");
  EXPECT_EQ(drives.root('C'), "/srv/c");
  EXPECT_EQ(drives.current_drive, 'D');
  EXPECT_EQ(drives.current_dir, std::vector<std::string>{"Data"});

  // At a drive's root the current directory is empty.
  const Drives at_root = drives_for({{"ZEPHLIST_DRIVE_C", "/srv/c"}}, "/srv/c");
  EXPECT_EQ(at_root.current_drive, 'C');
  EXPECT_TRUE(at_root.current_dir.empty());

  // Two drives on one directory: the first letter.
  const Drives tie = drives_for({{"ZEPHLIST_DRIVE_F", "/srv/c"}, {"ZEPHLIST_DRIVE_C", "/srv/c"}}, "/srv/c/BBS");
  EXPECT_EQ(tie.current_drive, 'C');
}

TEST(Drives, MappingsAreNormalisedAndLinksResolved) {
  // /srv/link is a link to /srv/real.
  const auto real_path = [](const std::string& path) -> std::optional<std::string> {
    if (path == "/srv/link") return "/srv/real";
    return std::nullopt;
  };
  const Drives drives = drives_for({{"ZEPHLIST_DRIVE_C", "/srv/link"},
                                    {"ZEPHLIST_DRIVE_E", "/nonexistent//./a/../b/"},
                                    {"ZEPHLIST_DRIVE_F", "rel"},
                                    {"ZEPHLIST_DRIVE_G", "/"},
                                    {"ZEPHLIST_DRIVE_H", ""},
                                    {"ZEPHLIST_DRIVE_i", "/tmp"}},
                                   "/srv/real/BBS", real_path);
  EXPECT_EQ(drives.current_drive, 'C');
  EXPECT_EQ(drives.current_dir, std::vector<std::string>{"BBS"});
  EXPECT_EQ(drives.root('E'), "/nonexistent/b");
  EXPECT_EQ(drives.root('F'), "/srv/real/BBS/rel");  // relative to the working directory
  EXPECT_EQ(drives.root('G'), "");
  EXPECT_FALSE(drives.root('H').has_value());  // an empty value maps nothing
  EXPECT_FALSE(drives.root('I').has_value());  // only upper-case letters name drives
}

TEST(Drives, NoDriveHoldingTheWorkingDirectoryIsTheSetupMessage) {
  const auto result = drives_from_environment({{"ZEPHLIST_DRIVE_C", "/srv/bb"}, {"ZEPHLIST_DRIVE_D", "/srv/d"}},
                                              "/srv/bbs", HostSyntax::posix, no_links);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  const std::string& message = std::get<std::string>(result);
  EXPECT_NE(message.find("/srv/bbs"), std::string::npos) << message;
  EXPECT_NE(message.find("C: /srv/bb"), std::string::npos) << message;
  EXPECT_NE(message.find("D: /srv/d"), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;

  // A working directory the host could not tell lies on no drive either.
  EXPECT_TRUE(std::holds_alternative<std::string>(drives_from_environment({}, "", HostSyntax::posix, no_links)));
  // One it could not determine at all is its host's message.
  const auto unknown = drives_of({}, {std::nullopt, "no working directory"}, HostSyntax::posix, no_links);
  EXPECT_EQ(std::get<std::string>(unknown), "no working directory");
}

// Windows paths: every letter is its Windows drive unless mapped, letters and
// ASCII case do not matter, shares hold no drive unless one is mapped there.
TEST(Drives, WindowsPaths) {
  const auto windows = [](const std::map<std::string, std::string>& environment, const std::string& cwd) {
    auto result = drives_from_environment(environment, cwd, HostSyntax::windows, no_links);
    if (const std::string* message = std::get_if<std::string>(&result)) ADD_FAILURE() << *message;
    return std::get_if<Drives>(&result) != nullptr ? std::get<Drives>(result) : Drives{};
  };
  const Drives plain = windows({}, "c:\\Users\\Sysop\\BBS\\");
  EXPECT_EQ(plain.syntax, HostSyntax::windows);
  EXPECT_EQ(plain.current_drive, 'C');
  EXPECT_EQ(plain.current_dir, (std::vector<std::string>{"Users", "Sysop", "BBS"}));
  EXPECT_EQ(plain.root('C'), "C:");
  EXPECT_EQ(plain.root('Q'), "Q:");

  const Drives mapped =
      windows({{"ZEPHLIST_DRIVE_C", "Q:\\emu\\c\\"}, {"ZEPHLIST_DRIVE_S", "\\\\server\\share"}}, "q:/EMU/C/bbs");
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
    const auto result = drives_from_environment({}, cwd, HostSyntax::windows, no_links);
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
      {"C:", HostSyntax::windows, true},      // the drive's root, as the host bodies read it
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
