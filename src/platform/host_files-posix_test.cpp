// The POSIX body against a real temporary directory: the contract every
// HostFiles keeps, and what only this body does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host_files.h"
#include "support/host_files_contract.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::HostFilesContract;
using testing::TempDir;

// The contract suite's disk, backed by a temporary directory of its own; the factory below makes a
// new one on each call.
struct PosixDisk final : testing::ContractDisk {
  HostFiles& host() override { return host_files(); }
  std::string root() const override { return temp.path(); }
  void make_directory(const std::string& host_path) override { std::filesystem::create_directories(host_path); }
  TempDir temp;
};

INSTANTIATE_TEST_SUITE_P(
    Posix, HostFilesContract,
    ::testing::Values(testing::ContractCase{"posix", [] { return std::make_unique<PosixDisk>(); }}),
    testing::contract_case_name);

class PosixHostFilesTest : public ::testing::Test {
 protected:
  // A failed open is recorded with its error number but does not stop the test here. The caller
  // closes the handle.
  HostHandle opened(std::string_view relative, OpenMode mode) {
    auto result = host.open(temp / relative, mode, LastLink::follow);
    EXPECT_TRUE(result.ok()) << relative << " error " << static_cast<int>(result.error());
    return result.value();
  }

  TempDir temp;
  HostFiles& host = host_files();
};

TEST_F(PosixHostFilesTest, CreatedFilesGetTheUsualModeLessTheUmask) {
  // 0666 less 027 leaves 0640. The umask belongs to the whole process, so it is put back before
  // any check can end the test.
  const mode_t old_umask = ::umask(027);
  const HostHandle created = opened("created", OpenMode::create_new);
  ::umask(old_umask);
  EXPECT_EQ(host.close(created), HostError::none);
  struct stat status {};
  ASSERT_EQ(::stat((temp / "created").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(PosixHostFilesTest, ALinkIsRefusedWhenAsked) {
  temp.write_file("target", "x");
  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
  // O_NOFOLLOW makes the open fail with ELOOP, which the POSIX body reports as access denied.
  EXPECT_EQ(host.open(temp / "link", OpenMode::read_write, LastLink::refuse).error(), HostError::access_denied);
  const auto followed = host.open(temp / "link", OpenMode::read_existing, LastLink::follow);
  ASSERT_TRUE(followed.ok());
  host.close(followed.value());
}

// Were the open to block, the test would hang and not fail, as no other program opens the FIFO.
TEST_F(PosixHostFilesTest, AFifoWhereAFileBelongsDoesNotHoldTheRun) {
  ASSERT_EQ(::mkfifo((temp / "main.cfg").c_str(), 0600), 0);
  const HostHandle reader = opened("main.cfg", OpenMode::read_existing);  // no writer: read as empty
  EXPECT_EQ(host.length(reader).value(), 0);
  // Closed before the next open: with a reader still there, opening for writing would succeed.
  // With none, a non-blocking open fails at once.
  host.close(reader);
  EXPECT_EQ(host.open(temp / "main.cfg", OpenMode::create_or_truncate, LastLink::follow).error(),
            HostError::device_unavailable);  // no reader
}

TEST_F(PosixHostFilesTest, AppendKeepsWhatAnotherProgramAppendsMeanwhile) {
  temp.write_file("bbs.log", "abc\r\n");
  // Opened while the file is 5 bytes long. The other program then adds 7, so the append must land
  // at 12; a write at the remembered length would overwrite "other".
  const HostHandle log = opened("bbs.log", OpenMode::read_write);
  const int other = ::open((temp / "bbs.log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "other\r\n", 7), 7);
  ::close(other);
  const std::string mine = "mine\r\n";
  EXPECT_EQ(host.append(log, {reinterpret_cast<const unsigned char*>(mine.data()), mine.size()}).value(), 6u);
  EXPECT_EQ(host.close(log), HostError::none);
  EXPECT_EQ(temp.read_file("bbs.log"), "abc\r\nother\r\nmine\r\n");
}

TEST_F(PosixHostFilesTest, DescriptorsAreCloseOnExec) {
  temp.write_file("main.cfg", "x");
  for (OpenMode mode :
       {OpenMode::read_existing, OpenMode::create_new, OpenMode::create_or_truncate, OpenMode::read_write}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // create_new needs a name not yet taken, while read_existing needs one that exists, hence the
    // two names.
    const HostHandle file = opened(mode == OpenMode::create_new ? "new" : "main.cfg", mode);
    // Without the flag, a program started by the run would inherit the open file.
    EXPECT_NE(::fcntl(static_cast<int>(file), F_GETFD) & FD_CLOEXEC, 0);
    host.close(file);
  }
}

}  // namespace
}  // namespace zephlist
