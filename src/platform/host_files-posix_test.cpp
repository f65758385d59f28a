// The POSIX body against a real temporary directory: what the in-memory
// file system of the other tests stands in for.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::TempDir;

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

class PosixHostFilesTest : public ::testing::Test {
 protected:
  HostHandle opened(std::string_view relative, OpenMode mode) {
    auto result = host.open(temp / relative, mode, LastLink::follow);
    EXPECT_TRUE(result.ok()) << relative << " error " << static_cast<int>(result.error());
    return result.value();
  }

  // The directory's entries, "." and ".." left out, in byte order.
  std::vector<std::string> names() {
    std::vector<std::string> found;
    DIR* directory = ::opendir(temp.path().c_str());
    while (const dirent* entry = ::readdir(directory)) {
      if (entry->d_name[0] != '.' || std::string_view(entry->d_name).size() > 2) found.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir temp;
  HostFiles& host = host_files();
};

TEST_F(PosixHostFilesTest, OpenModes) {
  EXPECT_EQ(host.open(temp / "absent", OpenMode::read_existing, LastLink::follow).error(), HostError::not_found);
  EXPECT_EQ(host.open(temp / "no/file", OpenMode::read_write, LastLink::follow).error(), HostError::not_found);
  temp.write_file("plain", "x");
  EXPECT_EQ(host.open(temp / "plain/file", OpenMode::read_write, LastLink::follow).error(),
            HostError::path_not_found);
  EXPECT_EQ(host.open(temp / "plain", OpenMode::create_new, LastLink::follow).error(), HostError::access_denied);
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_or_truncate, OpenMode::read_write})
    EXPECT_EQ(host.open(temp.path(), mode, LastLink::follow).error(), HostError::access_denied);

  // Created files get 0666 less the umask.
  const mode_t old_umask = ::umask(027);
  const HostHandle created = opened("created", OpenMode::create_new);
  ::umask(old_umask);
  EXPECT_EQ(host.close(created), HostError::none);
  struct stat status {};
  ASSERT_EQ(::stat((temp / "created").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);

  const HostHandle truncated = opened("plain", OpenMode::create_or_truncate);
  EXPECT_EQ(host.length(truncated).value(), 0);
  EXPECT_EQ(host.close(truncated), HostError::none);
}

TEST_F(PosixHostFilesTest, ALinkAsTheFileItselfIsRefusedWhenAskedAndNeverCreatedThrough) {
  temp.write_file("target", "x");
  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "absent").c_str(), (temp / "dangling").c_str()), 0);
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_or_truncate, OpenMode::read_write}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(host.open(temp / "link", mode, LastLink::refuse).error(), HostError::link_refused);
    EXPECT_EQ(host.open(temp / "dangling", mode, LastLink::refuse).error(), HostError::link_refused);
    // Followed only to a file that exists.
    const auto followed = host.open(temp / "link", mode, LastLink::follow);
    ASSERT_TRUE(followed.ok());
    host.close(followed.value());
    if (mode != OpenMode::read_existing) {
      EXPECT_EQ(host.open(temp / "dangling", mode, LastLink::follow).error(), HostError::link_refused);
    }
    temp.write_file("target", "x");
  }
  EXPECT_EQ(host.open(temp / "dangling", OpenMode::create_new, LastLink::follow).error(), HostError::access_denied);
  EXPECT_FALSE(temp.exists("absent"));
  EXPECT_EQ(temp.read_file("target"), "x");
  // Links among the directories are followed.
  temp.make_directory("real");
  ASSERT_EQ(::symlink((temp / "real").c_str(), (temp / "linked").c_str()), 0);
  const auto through = host.open(temp / "linked/file", OpenMode::create_or_truncate, LastLink::refuse);
  ASSERT_TRUE(through.ok());
  host.close(through.value());
  EXPECT_TRUE(temp.exists("real/file"));
}

TEST_F(PosixHostFilesTest, ATemporaryFileHasNoNameUntilPutInPlace) {
  temp.write_file("QCFILE.DIR", "old");
  ASSERT_EQ(::chmod((temp / "QCFILE.DIR").c_str(), 0604), 0);
  const std::vector<std::string> before = names();
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  EXPECT_EQ(host.write_at(file, bytes_of("new listing"), 0).value(), 11u);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(temp.read_file("QCFILE.DIR"), "old");
  EXPECT_EQ(host.put_in_place(file, temp / "QCFILE.DIR"), HostError::none);
  EXPECT_EQ(host.close(file), HostError::none);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(temp.read_file("QCFILE.DIR"), "new listing");
  struct stat status {};
  ASSERT_EQ(::stat((temp / "QCFILE.DIR").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);  // the old file's permissions

  // Closed without being put in place: gone, the old file as it was.
  const HostHandle dropped = host.create_temporary(temp / "QCFILE.DIR").value();
  EXPECT_EQ(host.write_at(dropped, bytes_of("partial"), 0).value(), 7u);
  EXPECT_EQ(host.close(dropped), HostError::none);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(temp.read_file("QCFILE.DIR"), "new listing");

  // With no file there yet.
  const HostHandle first = host.create_temporary(temp / "FIRST.DIR").value();
  EXPECT_EQ(host.put_in_place(first, temp / "FIRST.DIR"), HostError::none);
  EXPECT_EQ(host.close(first), HostError::none);
  EXPECT_TRUE(temp.exists("FIRST.DIR"));
}

TEST_F(PosixHostFilesTest, ATemporaryIsRefusedWhereTheFileCouldNotBeWritten) {
  temp.make_directory("QCFILE.DIR");
  temp.write_file("target", "x");
  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "LINK.DIR").c_str()), 0);
  ASSERT_EQ(::mkfifo((temp / "FIFO.DIR").c_str(), 0600), 0);
  const std::vector<std::string> before = names();
  EXPECT_EQ(host.create_temporary(temp / "QCFILE.DIR").error(), HostError::access_denied);
  EXPECT_EQ(host.create_temporary(temp / "LINK.DIR").error(), HostError::link_refused);
  EXPECT_EQ(host.create_temporary(temp / "FIFO.DIR").error(), HostError::device_unavailable);  // no reader
  EXPECT_EQ(host.create_temporary(temp / "none/QCFILE.DIR").error(), HostError::not_found);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(temp.read_file("target"), "x");
}

TEST_F(PosixHostFilesTest, TemporariesLeftByARunThatDiedAreRemovedButNotThoseOfALiveOne) {
  temp.write_file(".QCFILE.DIR.Ab12Cd", "left behind");
  temp.write_file(".QCFILE.DIR.Live01", "in use");
  temp.write_file(".QCFILE.DIR.toolong", "not of the kind");
  temp.write_file(".QCFILE.ZIP.Ab12Cd", "another file's");
  const int live = ::open((temp / ".QCFILE.DIR.Live01").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  EXPECT_EQ(names(), (std::vector<std::string>{".QCFILE.DIR.Live01", ".QCFILE.DIR.toolong", ".QCFILE.ZIP.Ab12Cd"}));
  host.close(file);
  ::close(live);
}

TEST_F(PosixHostFilesTest, AFifoWhereAFileBelongsDoesNotHoldTheRun) {
  ASSERT_EQ(::mkfifo((temp / "main.cfg").c_str(), 0600), 0);
  const HostHandle reader = opened("main.cfg", OpenMode::read_existing);  // no writer: read as empty
  EXPECT_EQ(host.length(reader).value(), 0);
  host.close(reader);
  EXPECT_EQ(host.open(temp / "main.cfg", OpenMode::create_or_truncate, LastLink::follow).error(),
            HostError::device_unavailable);  // no reader
}

TEST_F(PosixHostFilesTest, AppendWritesAtTheEndAsItIsThen) {
  temp.write_file("bbs.log", "abc\r\n");
  const HostHandle log = opened("bbs.log", OpenMode::read_write);
  const int other = ::open((temp / "bbs.log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "other\r\n", 7), 7);
  ::close(other);
  EXPECT_EQ(host.append(log, bytes_of("mine\r\n")).value(), 6u);
  EXPECT_EQ(host.close(log), HostError::none);
  EXPECT_EQ(temp.read_file("bbs.log"), "abc\r\nother\r\nmine\r\n");
}

TEST_F(PosixHostFilesTest, ReadsAndWritesAtOffsets) {
  const HostHandle file = opened("data", OpenMode::read_write);
  EXPECT_EQ(host.write_at(file, bytes_of("0123456789"), 0).value(), 10u);
  EXPECT_EQ(host.write_at(file, bytes_of("AB"), 4).value(), 2u);
  unsigned char buffer[8];
  EXPECT_EQ(host.read_at(file, buffer, 6).value(), 4u);  // short at the end
  EXPECT_EQ(std::string(buffer, buffer + 4), "6789");
  EXPECT_EQ(host.shorten(file, 5), HostError::none);
  EXPECT_EQ(host.length(file).value(), 5);
  EXPECT_EQ(host.close(file), HostError::none);
  EXPECT_EQ(temp.read_file("data"), "0123A");
}

TEST_F(PosixHostFilesTest, DescriptorsAreCloseOnExec) {
  temp.write_file("main.cfg", "x");
  int checked = 0;
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_new, OpenMode::create_or_truncate,
                        OpenMode::read_write}) {
    const HostHandle file = opened(mode == OpenMode::create_new ? "new" : "main.cfg", mode);
    EXPECT_NE(::fcntl(static_cast<int>(file), F_GETFD) & FD_CLOEXEC, 0);
    host.close(file);
    ++checked;
  }
  EXPECT_EQ(checked, 4);
}

TEST_F(PosixHostFilesTest, DirectoriesAndEntries) {
  temp.make_directory("Sub");
  temp.write_file("b", "");
  temp.write_file("A", "");
  EXPECT_EQ(host.entry_kind(temp / "Sub"), HostFiles::EntryKind::directory);
  EXPECT_EQ(host.entry_kind(temp / "b"), HostFiles::EntryKind::file);
  EXPECT_EQ(host.entry_kind(temp / "none"), HostFiles::EntryKind::none);
  EXPECT_EQ(host.list_directory(temp.path()).value(), (std::vector<std::string>{"A", "Sub", "b"}));
  EXPECT_EQ(host.list_directory(temp / "none").error(), HostError::not_found);
  EXPECT_EQ(host.list_directory(temp / "b").error(), HostError::path_not_found);
  EXPECT_EQ(host.rename(temp / "b", temp / "A"), HostError::none);
  EXPECT_FALSE(temp.exists("b"));
  EXPECT_EQ(host.remove(temp / "A"), HostError::none);
  EXPECT_EQ(host.remove(temp / "A"), HostError::not_found);
}

}  // namespace
}  // namespace zephlist
