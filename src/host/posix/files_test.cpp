// The POSIX body against a real temporary directory: the contract every
// HostFiles keeps, and what only this body does.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files.h"
#include "support/host_files_contract.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::HostFilesContract;
using testing::TempDir;

// Its temporary directory is a drive's folder, below which links follow the
// link rule.
struct PosixDisk final : testing::ContractDisk {
  // The guarded folders are set through a free function, not held in this object, so the
  // destructor passes an empty list to keep this path from applying to later tests. Member order
  // helps: temp is built before this body runs and removed only after the destructor's body.
  PosixDisk() { guard_links_below_folders({temp.path()}); }
  ~PosixDisk() override { guard_links_below_folders({}); }
  HostFiles& host() override { return host_files(); }
  std::string root() const override { return temp.path(); }
  void make_directory(const std::string& host_path) override { std::filesystem::create_directories(host_path); }
  bool make_owned_link(const std::string& folder, std::uint32_t folder_owner, const std::string& name,
                       const std::string& target, std::uint32_t link_owner) override {
    if (::geteuid() != 0) return false;  // only root gives links and folders owners
    const std::string link = folder + "/" + name;
    // The chain stops at the first step that fails, and mkdir fails on an existing folder, so the
    // caller must name a new one. lchown changes the link itself, where chown would follow it to
    // the target.
    return ::mkdir(folder.c_str(), 0755) == 0 && ::symlink(target.c_str(), link.c_str()) == 0 &&
           ::lchown(link.c_str(), link_owner, link_owner) == 0 &&
           ::chown(folder.c_str(), folder_owner, folder_owner) == 0;
  }
  std::uint32_t run_user() const override { return ::geteuid(); }
  TempDir temp;
};

// The factory builds a new PosixDisk at each call, so each one has its own temporary directory and
// sets the link guard again.
INSTANTIATE_TEST_SUITE_P(Posix, HostFilesContract,
                         ::testing::Values(testing::ContractCase{"posix",
                                                                 [] { return std::make_unique<PosixDisk>(); }}),
                         testing::contract_case_name);

class PosixHostFilesTest : public ::testing::Test {
 protected:
  // For opens a test expects to succeed: a failure is recorded with its path and error number, but
  // value() is still called. The caller closes the handle.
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
      // A leading dot alone does not drop a name, since leftover temporaries such as
      // ".QCFILE.DIR.Live01" start with one and the tests must see them.
      if (entry->d_name[0] != '.' || std::string_view(entry->d_name).size() > 2) found.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    // readdir promises no order, so without sorting the comparisons with fixed lists would depend
    // on the filesystem.
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir temp;
  HostFiles& host = host_files();
};

TEST_F(PosixHostFilesTest, CreatedFilesGetTheUsualModeLessTheUmask) {
  // The umask belongs to the whole process, so it is put back right after the open, before an
  // ASSERT can leave the test. With 027, the usual 0666 becomes 0640.
  const mode_t old_umask = ::umask(027);
  const HostHandle created = opened("created", OpenMode::create_new);
  ::umask(old_umask);
  EXPECT_EQ(host.close(created), HostError::none);
  struct stat status {};
  ASSERT_EQ(::stat((temp / "created").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(PosixHostFilesTest, ALinkAsTheFileItselfIsRefusedWhenAskedAndNeverCreatedThrough) {
  temp.write_file("target", "x");
  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "absent").c_str(), (temp / "dangling").c_str()), 0);
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_anew, OpenMode::read_write}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(host.open(temp / "link", mode, LastLink::refuse).error(), HostError::link_refused);
    EXPECT_EQ(host.open(temp / "dangling", mode, LastLink::refuse).error(), HostError::link_refused);
    // Followed only to a file that exists.
    const auto followed = host.open(temp / "link", mode, LastLink::follow);
    ASSERT_TRUE(followed.ok());
    host.close(followed.value());
    // Reading through the dangling link is left out; the rule here is that a writing mode must not
    // create the missing target, even when told to follow.
    if (mode != OpenMode::read_existing) {
      EXPECT_EQ(host.open(temp / "dangling", mode, LastLink::follow).error(), HostError::link_refused);
    }
    // A writing mode may have changed the target, so its content is put back for the next mode.
    // The check after the loop then speaks for create_new alone.
    temp.write_file("target", "x");
  }
  // The link itself already takes the name, so create_new reports access_denied here, where the
  // other writing modes report link_refused.
  EXPECT_EQ(host.open(temp / "dangling", OpenMode::create_new, LastLink::follow).error(), HostError::access_denied);
  EXPECT_FALSE(temp.exists("absent"));
  EXPECT_EQ(temp.read_file("target"), "x");
  // Links among the directories are followed.
  temp.make_directory("real");
  ASSERT_EQ(::symlink((temp / "real").c_str(), (temp / "linked").c_str()), 0);
  // LastLink::refuse concerns the final part of the path only. Here "linked" is a link but "file"
  // is not, so the open succeeds and the file lands in "real".
  const auto through = host.open(temp / "linked/file", OpenMode::create_anew, LastLink::refuse);
  ASSERT_TRUE(through.ok());
  host.close(through.value());
  EXPECT_TRUE(temp.exists("real/file"));
}

TEST_F(PosixHostFilesTest, ATemporaryFileHasNoNameAndTheOldFilesPermissionsAndOwner) {
  temp.write_file("QCFILE.DIR", "old");
  // 0604 is a mode that creation under a common umask would not give (022 makes 0644), so finding
  // it later shows that it was taken from the old file.
  ASSERT_EQ(::chmod((temp / "QCFILE.DIR").c_str(), 0604), 0);
  const bool privileged = ::geteuid() == 0;
  if (privileged) {
    ASSERT_EQ(::chown((temp / "QCFILE.DIR").c_str(), 65534, 65534), 0);
  }
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  // The temporary is open at this point, yet the listing shows just the old file: it gets a
  // directory entry no earlier than put_in_place.
  EXPECT_EQ(names(), std::vector<std::string>{"QCFILE.DIR"});
  EXPECT_EQ(host.put_in_place(file, temp / "QCFILE.DIR"), HostError::none);
  EXPECT_EQ(host.close(file), HostError::none);
  struct stat status {};
  ASSERT_EQ(::stat((temp / "QCFILE.DIR").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  // Without root, the old and the new file both belong to the user running the test, so comparing
  // owners would prove nothing.
  if (privileged) {
    EXPECT_EQ(status.st_uid, 65534u);
  }
  EXPECT_EQ(names(), std::vector<std::string>{"QCFILE.DIR"});
}

TEST_F(PosixHostFilesTest, ATemporaryIsRefusedForALinkOrAFifoWithoutAReader) {
  temp.write_file("target", "x");
  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "LINK.DIR").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "absent").c_str(), (temp / "DANGLING.DIR").c_str()), 0);
  ASSERT_EQ(::mkfifo((temp / "FIFO.DIR").c_str(), 0600), 0);
  const std::vector<std::string> before = names();
  EXPECT_EQ(host.create_temporary(temp / "LINK.DIR").error(), HostError::link_refused);
  EXPECT_EQ(host.create_temporary(temp / "DANGLING.DIR").error(), HostError::link_refused);
  // A plain open of a FIFO for writing waits for a reader, and none comes here, so the call must
  // return its error without waiting or the test would hang.
  EXPECT_EQ(host.create_temporary(temp / "FIFO.DIR").error(), HostError::device_unavailable);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(temp.read_file("target"), "x");
}

TEST_F(PosixHostFilesTest, TemporariesLeftByARunThatDiedAreRemovedButNotThoseOfALiveOne) {
  // Of these four, only the first may go. A leftover is a dot, the file's own name, another dot
  // and six characters: "toolong" has seven, and the ZIP name belongs to another file.
  temp.write_file(".QCFILE.DIR.Ab12Cd", "left behind");
  temp.write_file(".QCFILE.DIR.Live01", "in use");
  temp.write_file(".QCFILE.DIR.toolong", "not of the kind");
  temp.write_file(".QCFILE.ZIP.Ab12Cd", "another file's");
  // A flock lock belongs to the open file, not to the process, so this separate open stands in for
  // another run that is still alive. The descriptor must stay open until the listing is checked,
  // because closing it drops the lock.
  const int live = ::open((temp / ".QCFILE.DIR.Live01").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  // QCFILE.DIR does not exist yet, which create_temporary accepts, and the new temporary itself is
  // missing from the list because it has no name.
  EXPECT_EQ(names(), (std::vector<std::string>{".QCFILE.DIR.Live01", ".QCFILE.DIR.toolong", ".QCFILE.ZIP.Ab12Cd"}));
  host.close(file);
  ::close(live);
}

TEST_F(PosixHostFilesTest, ADirectoryWithATemporarysNameIsNoLeftover) {
  // "Dir123" has the six characters of a leftover's ending, so the name matches and only the kind
  // of entry can spare it.
  temp.make_directory(".QCFILE.DIR.Dir123");
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  EXPECT_EQ(host.status(temp / ".QCFILE.DIR.Dir123").value().kind, HostFiles::EntryKind::directory);
  EXPECT_EQ(host.close(file), HostError::none);
}

TEST_F(PosixHostFilesTest, AFifoOrADeviceWhereAFileBelongsIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((temp / "main.cfg").c_str(), 0600), 0);
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_anew, OpenMode::read_write}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // No writer, no reader, then with a reader holding the other end.
    EXPECT_EQ(host.open(temp / "main.cfg", mode, LastLink::follow).error(), HostError::device_unavailable);
    // O_NONBLOCK lets this open return although there is no writer. While the reader is held, the
    // system would let a writer open the FIFO, so the refusal has to rest on the kind of file and
    // not on a failed open.
    const int reader = ::open((temp / "main.cfg").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(host.open(temp / "main.cfg", mode, LastLink::refuse).error(), HostError::device_unavailable);
    ::close(reader);
    EXPECT_EQ(host.open("/dev/zero", mode, LastLink::follow).error(), HostError::device_unavailable);
  }
  EXPECT_EQ(names(), std::vector<std::string>{"main.cfg"});
  struct stat status {};
  ASSERT_EQ(::stat("/dev/null", &status), 0);  // the null device is opened, never made anew
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(PosixHostFilesTest, AFileNoOneMayWriteIsReadOnlyToEveryRunRootIncluded) {
  temp.write_file("bbs.log", "kept");
  // The kernel lets root write despite the mode bits, so under root the refusals below must come
  // from the host looking at the mode itself.
  ASSERT_EQ(::chmod((temp / "bbs.log").c_str(), 0444), 0);
  for (OpenMode mode : {OpenMode::create_anew, OpenMode::read_write}) {
    EXPECT_EQ(host.open(temp / "bbs.log", mode, LastLink::refuse).error(), HostError::access_denied)
        << static_cast<int>(mode);
  }
  // Putting a new file over an old name needs write permission on the directory, not on the file,
  // so the read-only mode has to be checked here as well.
  EXPECT_EQ(host.create_temporary(temp / "bbs.log").error(), HostError::access_denied);
  host.close(opened("bbs.log", OpenMode::read_existing));  // reading it is another matter
  EXPECT_EQ(temp.read_file("bbs.log"), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"bbs.log"});
}

TEST_F(PosixHostFilesTest, AFileWithASecondNameIsMadeAnewOrRefusedNeverWrittenThrough) {
  temp.write_file("database.cfg", "records");
  ASSERT_EQ(::link((temp / "database.cfg").c_str(), (temp / "FILE_ID.DIZ").c_str()), 0);
  ASSERT_EQ(::link((temp / "database.cfg").c_str(), (temp / "bbs.log").c_str()), 0);
  // Writing in place would change the content under all three names, so read_write is refused.
  // create_anew below is allowed because it gives FILE_ID.DIZ a file of its own and leaves
  // "records" under the other names.
  EXPECT_EQ(host.open(temp / "bbs.log", OpenMode::read_write, LastLink::refuse).error(), HostError::link_refused);
  const HostHandle made = host.open(temp / "FILE_ID.DIZ", OpenMode::create_anew, LastLink::refuse).value();
  const std::string text = "description";
  EXPECT_EQ(host.write_at(made, {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, 0).value(),
            text.size());
  EXPECT_EQ(host.close(made), HostError::none);
  EXPECT_EQ(temp.read_file("FILE_ID.DIZ"), "description");
  EXPECT_EQ(temp.read_file("database.cfg"), "records");
  // Only read, a file may have any number of names; but not by root, whom
  // any user could so lead to a file only root may read.
  const auto read = host.open(temp / "bbs.log", OpenMode::read_existing, LastLink::refuse);
  // Once FILE_ID.DIZ has its own file, the old one goes from three names to two, so bbs.log still
  // counts as having a second name.
  if (::geteuid() == 0) {
    EXPECT_EQ(read.error(), HostError::link_refused);
  } else {
    ASSERT_TRUE(read.ok());
    host.close(read.value());
  }
}

TEST_F(PosixHostFilesTest, ASettingsFileIsReadUpToItsBoundAndOnlyAsARegularFile) {
  temp.write_file("small.conf", "[autoexec]\n");
  // One byte past the bound of 100 used below.
  temp.write_file("large.conf", std::string(101, 'x'));
  ASSERT_EQ(::mkfifo((temp / "fifo.conf").c_str(), 0600), 0);
  std::string reason;
  EXPECT_EQ(read_settings_file(temp / "small.conf", 100, reason), "[autoexec]\n");
  // The null device is accepted and reads as an empty file, while /dev/zero in the table below is
  // refused.
  EXPECT_EQ(read_settings_file("/dev/null", 100, reason), "");
  // The first two reasons are the system's own messages for ENOENT and EISDIR; the others are
  // worded by the reader.
  const struct {
    std::string path;
    std::string reason;
  } refused[] = {
      {temp / "absent.conf", "No such file or directory"},
      {temp.path(), "Is a directory"},
      {temp / "large.conf", "larger than 100 bytes"},
      {temp / "fifo.conf", "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& c : refused) {
    // nullopt marks a refusal and is distinct from the empty string, which is a valid result for
    // an empty file.
    EXPECT_EQ(read_settings_file(c.path, 100, reason), std::nullopt) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
  }
}

TEST_F(PosixHostFilesTest, AnOpenFileCountsItsNames) {
  temp.write_file("OUT.TXT", "x");
  const HostHandle file = opened("OUT.TXT", OpenMode::read_write);
  // The second name is made after the open, since read_write refuses a file that already has two.
  // The handle must therefore report the count as it is now, 2, not the 1 it had when opened.
  ASSERT_EQ(::link((temp / "OUT.TXT").c_str(), (temp / "database.cfg").c_str()), 0);
  EXPECT_EQ(host.handle_status(file).value().links, 2u);
  EXPECT_EQ(host.status(temp / "OUT.TXT").value().links, 2u);
  host.close(file);
}

TEST_F(PosixHostFilesTest, AppendKeepsWhatAnotherProgramAppendsMeanwhile) {
  temp.write_file("bbs.log", "abc\r\n");
  const HostHandle log = opened("bbs.log", OpenMode::read_write);
  // The log was 5 bytes long when the host opened it, and this write moves its end to 12. An
  // append at the remembered offset 5 would overwrite "other"; the right result is 18 bytes with
  // all three lines.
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
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_new, OpenMode::create_anew, OpenMode::read_write}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // create_new needs a name that is not taken, while the other modes use the file written above.
    const HostHandle file = opened(mode == OpenMode::create_new ? "new" : "main.cfg", mode);
    // In this body a handle is the descriptor number itself, so fcntl can take it directly.
    // Without the flag, a program started by exec would inherit the open file.
    EXPECT_NE(::fcntl(static_cast<int>(file), F_GETFD) & FD_CLOEXEC, 0);
    host.close(file);
  }
}

}  // namespace
}  // namespace zephlist
