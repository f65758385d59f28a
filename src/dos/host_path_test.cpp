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
    EXPECT_EQ(host_folder(c.path, c.syntax), c.folder) << c.path;
    EXPECT_EQ(host_name(c.path, c.syntax), c.name) << c.path;
  }
}

TEST(HostPath, Joined) {
  EXPECT_EQ(host_joined("/srv/bbs", "QCFILE.ZIP", HostSyntax::posix), "/srv/bbs/QCFILE.ZIP");
  EXPECT_EQ(host_joined("/", "QCFILE.ZIP", HostSyntax::posix), "/QCFILE.ZIP");
  EXPECT_EQ(host_joined("/srv/bbs/", "QCFILE.ZIP", HostSyntax::posix), "/srv/bbs/QCFILE.ZIP");
  EXPECT_EQ(host_joined("/srv/a\\", "b", HostSyntax::posix), "/srv/a\\/b");
  EXPECT_EQ(host_joined("", "QCFILE.ZIP", HostSyntax::posix), "QCFILE.ZIP");
  EXPECT_EQ(host_joined("C:\\BBS", "QCFILE.ZIP", HostSyntax::windows), "C:\\BBS/QCFILE.ZIP");
  EXPECT_EQ(host_joined("C:\\", "QCFILE.ZIP", HostSyntax::windows), "C:\\QCFILE.ZIP");
  EXPECT_EQ(host_joined("C:", "QCFILE.ZIP", HostSyntax::windows), "C:/QCFILE.ZIP");
}

}  // namespace
}  // namespace zephlist
