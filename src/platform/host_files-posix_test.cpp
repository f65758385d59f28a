// The POSIX body against a real temporary directory: what the in-memory
// file system of the other tests stands in for.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

TEST_F(PosixHostFilesTest, ALinkIsRefusedWhenAsked) {
  temp.write_file("target", "x");
  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
  EXPECT_EQ(host.open(temp / "link", OpenMode::read_write, LastLink::refuse).error(), HostError::access_denied);
  const auto followed = host.open(temp / "link", OpenMode::read_existing, LastLink::follow);
  ASSERT_TRUE(followed.ok());
  host.close(followed.value());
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

TEST_F(PosixHostFilesTest, ADirectorysStampChangesWithItsNames) {
  temp.make_directory("Sub");
  const std::string sub = temp / "Sub";
  const std::int64_t before = host.clock();
  const HostFiles::Stamp first = host.status(sub).value().stamp;
  EXPECT_LE(first.changed, host.clock());
  EXPECT_EQ(host.status(sub).value().stamp, first);
  temp.write_file("Sub/a", "");
  const HostFiles::Stamp second = host.status(sub).value().stamp;
  // Timestamps of a few milliseconds' grain may not have moved on; the
  // change time never goes back.
  EXPECT_GE(second.changed, first.changed);
  EXPECT_GE(second.changed + 20'000'000, before);
  EXPECT_EQ(second.node, first.node);
  EXPECT_EQ(second.device, first.device);
}

TEST_F(PosixHostFilesTest, DirectoriesAndEntries) {
  temp.make_directory("Sub");
  temp.write_file("b", "");
  temp.write_file("A", "");
  EXPECT_EQ(host.status(temp / "Sub").value().kind, HostFiles::EntryKind::directory);
  EXPECT_EQ(host.status(temp / "b").value().kind, HostFiles::EntryKind::file);
  EXPECT_EQ(host.status(temp / "none").value().kind, HostFiles::EntryKind::none);
  EXPECT_EQ(host.status(temp / "b/x").error(), HostError::path_not_found);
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
