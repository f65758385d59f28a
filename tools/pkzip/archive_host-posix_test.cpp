/*
 * Checks on a real temporary directory how archives and inputs are opened and how a new archive
 * takes the old one's place. Opening an archive takes two steps: ArchiveLocation::open needs only
 * the directory, then open_archive judges the last component, so a missing directory and a missing
 * archive surface at different calls. The last test takes a temporary file through its whole life
 * twice, unnamed and then named, against the same Q.ZIP, so the second pass replaces what the
 * first one placed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "archive_host.h"
#include "support/archive_host_helpers.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::location_of;
using testing::names_in;
using testing::TempDir;
using testing::write;

TEST(ArchiveHost, OpensOnlyARegularArchiveAndNeverALinkInItsPlace) {
  TempDir dir;
  dir.write_file("REAL.ZIP", "x");
  // Nothing ever opens this FIFO for writing, so an open that waits would hang the test instead of
  // failing it.
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
  dir.make_directory("DIR");
  // UP points back at the directory itself, so UP/REAL.ZIP is the same file as REAL.ZIP, reached
  // through a link.
  std::filesystem::create_directory_symlink(dir.path(), dir / "UP");
  const std::pair<std::string, std::optional<HostFault::Kind>> cases[] = {
      {"REAL.ZIP", std::nullopt},
      {"UP/REAL.ZIP", std::nullopt},  // links among the directories are followed
      {"MISSING.ZIP", HostFault::Kind::missing},
      {"FIFO", HostFault::Kind::not_regular},  // without waiting for a writer
      {"DIR", HostFault::Kind::not_regular},
      {"/dev/null", HostFault::Kind::not_regular},
  };
  for (const auto& [path, expected] : cases) {
    auto location = ArchiveLocation::open(path.front() == '/' ? path : dir / path);
    // This must hold even for MISSING.ZIP and DIR: the location depends on the directory part
    // alone.
    ASSERT_TRUE(std::holds_alternative<ArchiveLocation>(location)) << path;
    auto opened = std::get<ArchiveLocation>(location).open_archive();
    if (expected) {
      ASSERT_TRUE(std::holds_alternative<HostFault>(opened)) << path;
      EXPECT_EQ(std::get<HostFault>(opened).kind, *expected) << path;
    } else {
      EXPECT_TRUE(std::holds_alternative<HostFile>(opened)) << path;
    }
  }
  for (const char* target : {"REAL.ZIP", "MISSING.ZIP"}) {
    // create_symlink fails when the name exists, so the first round's link has to go; removing a
    // name that is not there is no error.
    std::filesystem::remove(dir / "Q.ZIP");
    std::filesystem::create_symlink(target, dir / "Q.ZIP");
    auto opened = location_of(dir).open_archive();
    ASSERT_TRUE(std::holds_alternative<HostFault>(opened)) << target;
    // The dangling link to MISSING.ZIP must also count as a link, not as missing: the target is
    // not consulted.
    EXPECT_EQ(std::get<HostFault>(opened).kind, HostFault::Kind::symbolic_link) << target;
  }
  EXPECT_EQ(std::get<HostFault>(ArchiveLocation::open(dir / "NODIR/Q.ZIP")).kind, HostFault::Kind::missing);
}

TEST(ArchiveHost, InputsAreRegularFilesLinksFollowed) {
  TempDir dir;
  dir.write_file("LIST.DIR", "listing");
  std::filesystem::create_symlink("LIST.DIR", dir / "LINK.DIR");
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
  EXPECT_TRUE(std::holds_alternative<HostFile>(open_input(dir / "LINK.DIR")));
  EXPECT_EQ(std::get<HostFault>(open_input(dir / "FIFO")).kind, HostFault::Kind::not_regular);
  EXPECT_EQ(std::get<HostFault>(open_input(dir / "NONE")).kind, HostFault::Kind::missing);
  EXPECT_EQ(std::get<HostFault>(open_input(dir.path())).kind, HostFault::Kind::not_regular);
}

TEST(ArchiveHost, TemporaryFilesAreInvisibleUntilPutInPlace) {
  TempDir dir;
  dir.write_file("Q.ZIP", "old");
  ::chmod((dir / "Q.ZIP").c_str(), 0640);
  const bool privileged = ::geteuid() == 0;  // the old owner then passes to the new archive
  if (privileged) {
    // Only a privileged process may give a file away, so the ownership checks run just for root.
    ASSERT_EQ(::chown((dir / "Q.ZIP").c_str(), 65534, 65534), 0);
  }
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    ArchiveLocation location = location_of(dir);
    {
      auto dropped = named ? location.create_named_temporary(std::nullopt) : location.create_temporary(std::nullopt);
      write(std::get<TemporaryFile>(dropped).file(), "dropped");
      // A named temporary file does show in the listing while it lives, so this check is for the
      // unnamed pass.
      if (!named) {
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"Q.ZIP"});
      }
    }
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"Q.ZIP"});
    auto temporary = named ? location.create_named_temporary(0640) : location.create_temporary(0640);
    TemporaryFile& file = std::get<TemporaryFile>(temporary);
    write(file.file(), named ? "named" : "unnamed");
    EXPECT_EQ(location.put_in_place(file), std::nullopt);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"Q.ZIP"});
    EXPECT_EQ(dir.read_file("Q.ZIP"), named ? "named" : "unnamed");
    // 0640 is 0400 + 0200 + 0040: owner read, owner write and group read.
    EXPECT_EQ(std::filesystem::status(dir / "Q.ZIP").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    struct stat status {};
    ASSERT_EQ(::stat((dir / "Q.ZIP").c_str(), &status), 0);
    // The owner was set once, before the loop, so in the second pass it must have survived two
    // replacements.
    if (privileged) {
      EXPECT_EQ(status.st_uid, 65534u);
      EXPECT_EQ(status.st_gid, 65534u);
    }
  }
}

}  // namespace
}  // namespace zephlist
