// The archiver's host file operations on Windows, on a real temporary
// folder: the temporary name beside the archive and its replacement of the
// archive.

#include <windows.h>

#include <gtest/gtest.h>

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

TEST(ArchiveHost, OpensOnlyARegularArchive) {
  TempDir dir;
  dir.write_file("REAL.ZIP", "x");
  dir.make_directory("DIR");
  EXPECT_TRUE(std::holds_alternative<HostFile>(
      std::get<ArchiveLocation>(ArchiveLocation::open(dir / "REAL.ZIP")).open_archive()));
  // No Q.ZIP was written here: the folder opens, and the fault comes from open_archive.
  EXPECT_EQ(std::get<HostFault>(location_of(dir).open_archive()).kind, HostFault::Kind::missing);
  // Opening a folder without FILE_FLAG_BACKUP_SEMANTICS fails; open_regular then asks for the
  // path's attributes and answers not_regular instead of the host's error.
  EXPECT_EQ(std::get<HostFault>(std::get<ArchiveLocation>(ArchiveLocation::open(dir / "DIR")).open_archive()).kind,
            HostFault::Kind::not_regular);
  // NUL does open, but GetFileType reports a character device rather than a disk file.
  EXPECT_EQ(std::get<HostFault>(open_input("NUL")).kind, HostFault::Kind::not_regular);
  EXPECT_EQ(std::get<HostFault>(open_input(dir / "NONE")).kind, HostFault::Kind::missing);
}

TEST(ArchiveHost, ATemporaryFileReplacesTheArchiveOrGoesWhenDropped) {
  TempDir dir;
  dir.write_file("Q.ZIP", "old");
  ArchiveLocation location = location_of(dir);
  {
    auto dropped = location.create_temporary(std::nullopt);
    write(std::get<TemporaryFile>(dropped).file(), "dropped");
    EXPECT_EQ(names_in(dir).size(), 2u) << "Windows has no unnamed files";
  }
  // The destructor closes the handle before it deletes the name, since the file was opened without
  // delete sharing.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"Q.ZIP"});
  {
    // Windows replaces no file that another program holds open.
    auto reader = location.open_archive();
    auto refused = location.create_temporary(std::nullopt);
    write(std::get<TemporaryFile>(refused).file(), "refused");
    // A failed rename returns before put_in_place clears the temporary's name, so the destructor
    // at the end of this block still deletes the file and Q.ZIP keeps its old bytes.
    EXPECT_NE(location.put_in_place(std::get<TemporaryFile>(refused)), std::nullopt);
  }
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"Q.ZIP"});
  EXPECT_EQ(dir.read_file("Q.ZIP"), "old");
  // The reader was closed with the block above, so nothing holds Q.ZIP open and this replacement
  // can succeed.
  auto temporary = location.create_temporary(std::nullopt);
  TemporaryFile& file = std::get<TemporaryFile>(temporary);
  write(file.file(), "new");
  // Hidden from callers listing the folder until it is the archive.
  for (const std::string& name : names_in(dir)) {
    const DWORD attributes = ::GetFileAttributesW((std::filesystem::path(dir.path()) / name).wstring().c_str());
    EXPECT_EQ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0, name != "Q.ZIP") << name;
  }
  // Success also closes the handle and clears the name: file must not be written to afterwards,
  // and its destructor at the end of the test leaves Q.ZIP alone.
  EXPECT_EQ(location.put_in_place(file), std::nullopt);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"Q.ZIP"});
  EXPECT_EQ(dir.read_file("Q.ZIP"), "new");
  EXPECT_EQ(::GetFileAttributesW((std::filesystem::path(dir.path()) / "Q.ZIP").wstring().c_str()) &
                FILE_ATTRIBUTE_HIDDEN,
            0u);
}

}  // namespace
}  // namespace zephlist
