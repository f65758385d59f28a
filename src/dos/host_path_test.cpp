/*
 * Checks the splitting and joining of host paths as plain text, with no disk involved. Two tables,
 * one narrow and one wide, put each path through both host_folder and host_name, so that the two
 * halves are held to the same last separator. The last test joins folders and names, including
 * folders that already end in a separator and an empty one.
 */
#include "dos/host_path.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

TEST(HostPath, FolderAndName) {
  struct Case {
    const char* path;
    HostSyntax syntax;
    const char* folder;
    const char* name;
  };
  constexpr auto posix = HostSyntax::posix;
  constexpr auto windows = HostSyntax::windows;
  // Only the last separator is dropped at a split: "bbs//QCFILE.ZIP" is cut at index 4, which
  // leaves "bbs/" as the folder.
  const Case cases[] = {
      {"/srv/bbs/QCFILE.ZIP", posix, "/srv/bbs", "QCFILE.ZIP"},
      {"/srv/bbs/", posix, "/srv/bbs", ""},  // a trailing separator: no name
      {"/QCFILE.ZIP", posix, "/", "QCFILE.ZIP"},
      {"/", posix, "/", ""},
      {"QCFILE.ZIP", posix, "", "QCFILE.ZIP"},  // no separator: no folder
      {"", posix, "", ""},
      {"/srv/a\\b", posix, "/srv", "a\\b"},  // a name's character on POSIX
      {"bbs//QCFILE.ZIP", posix, "bbs/", "QCFILE.ZIP"},
      {"C:\\BBS\\QCFILE.ZIP", windows, "C:\\BBS", "QCFILE.ZIP"},
      {"C:/BBS\\QCFILE.ZIP", windows, "C:/BBS", "QCFILE.ZIP"},
      {"C:\\BBS/QCFILE.ZIP", windows, "C:\\BBS", "QCFILE.ZIP"},
      {"C:\\QCFILE.ZIP", windows, "C:", "QCFILE.ZIP"},  // "C:" stands for the drive's root
      {"\\QCFILE.ZIP", windows, "\\", "QCFILE.ZIP"},
      {"C:\\BBS\\", windows, "C:\\BBS", ""},
      {"//server/share/QCFILE.ZIP", windows, "//server/share", "QCFILE.ZIP"},
      {"QCFILE.ZIP", windows, "", "QCFILE.ZIP"},
  };
  for (const Case& c : cases) {
    // The view is compared with the C string by its text, so an empty view equals "".
    EXPECT_EQ(host_folder(c.path, c.syntax), c.folder) << c.path;
    EXPECT_EQ(host_name(c.path, c.syntax), c.name) << c.path;
  }
}

// UTF-16 paths, as Windows hands them over, split by the same rules: a
// character beyond one byte is never taken for a separator.
TEST(HostPath, WideFolderAndName) {
  struct Case {
    const wchar_t* path;
    HostSyntax syntax;
    const wchar_t* folder;
    const wchar_t* name;
  };
  // The path with U+5C2F is four characters long with its one separator at index 3, so the folder
  // is the first three.
  const Case cases[] = {
      {L"C:\\BBS\\Pr\u00FCfung.ZIP", HostSyntax::windows, L"C:\\BBS", L"Pr\u00FCfung.ZIP"},
      {L"\\\\?\\C:\\BBS/QCFILE.ZIP", HostSyntax::windows, L"\\\\?\\C:\\BBS", L"QCFILE.ZIP"},
      {L"C:\\BBS\\", HostSyntax::windows, L"C:\\BBS", L""},
      {L"\\QCFILE.ZIP", HostSyntax::windows, L"\\", L"QCFILE.ZIP"},
      {L"QCFILE.ZIP", HostSyntax::windows, L"", L"QCFILE.ZIP"},
      {L"C:\u5C2F/", HostSyntax::windows, L"C:\u5C2F", L""},  // U+5C2F holds 0x5C and 0x2F
      {L"/srv/a\\b", HostSyntax::posix, L"/srv", L"a\\b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_folder(c.path, c.syntax), c.folder);
    EXPECT_EQ(host_name(c.path, c.syntax), c.name);
  }
}

TEST(HostPath, Joined) {
  EXPECT_EQ(host_joined("/srv/bbs", "QCFILE.ZIP", HostSyntax::posix), "/srv/bbs/QCFILE.ZIP");
  EXPECT_EQ(host_joined("/", "QCFILE.ZIP", HostSyntax::posix), "/QCFILE.ZIP");
  EXPECT_EQ(host_joined("/srv/bbs/", "QCFILE.ZIP", HostSyntax::posix), "/srv/bbs/QCFILE.ZIP");
  // On POSIX the closing backslash belongs to the folder's name, so a '/' is still added.
  EXPECT_EQ(host_joined("/srv/a\\", "b", HostSyntax::posix), "/srv/a\\/b");
  EXPECT_EQ(host_joined("", "QCFILE.ZIP", HostSyntax::posix), "QCFILE.ZIP");
  EXPECT_EQ(host_joined("C:\\BBS", "QCFILE.ZIP", HostSyntax::windows), "C:\\BBS/QCFILE.ZIP");
  EXPECT_EQ(host_joined("C:\\", "QCFILE.ZIP", HostSyntax::windows), "C:\\QCFILE.ZIP");
  // "C:" is what host_folder gives for "C:\\QCFILE.ZIP". The added '/' keeps the joined path at
  // the drive's root, as Windows reads "C:QCFILE.ZIP" relative to the drive's current directory.
  EXPECT_EQ(host_joined("C:", "QCFILE.ZIP", HostSyntax::windows), "C:/QCFILE.ZIP");
}

}  // namespace
}  // namespace zephlist
