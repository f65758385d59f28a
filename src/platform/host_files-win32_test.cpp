// The Windows body against a real temporary folder: what the in-memory file
// system of the other tests stands in for.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "platform/host_files.h"
#include "platform/utf16-win32.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::TempDir;

// A view and not a copy: the text must outlive the call it is passed to.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The native handle behind a HostHandle, for Win32 calls the interface does not offer; it goes
// through intptr_t to get pointer width.
HANDLE handle_of(HostHandle file) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file)); }

class Win32HostFilesTest : public ::testing::Test {
 protected:
  // Records a failed open with its error number and carries on; the caller closes the handle.
  HostHandle opened(std::string_view relative, OpenMode mode) {
    auto result = host.open(temp / relative, mode, LastLink::follow);
    EXPECT_TRUE(result.ok()) << relative << " error " << static_cast<int>(result.error());
    return result.value();
  }

  // Another program's handle on a file, sharing only what `share` allows.
  HANDLE held_by_another(std::string_view relative, DWORD access, DWORD share) {
    // OPEN_EXISTING, so a missing file gives INVALID_HANDLE_VALUE and is not created. The caller
    // closes the handle with CloseHandle.
    return ::CreateFileW(utf16_from_utf8(temp / relative).c_str(), access, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  TempDir temp;
  HostFiles& host = host_files();
};

TEST_F(Win32HostFilesTest, OpenModes) {
  // A missing file and a missing folder on the way to it must give different errors, the second
  // even in a mode that creates files.
  EXPECT_EQ(host.open(temp / "absent", OpenMode::read_existing, LastLink::follow).error(), HostError::not_found);
  EXPECT_EQ(host.open(temp / "no/file", OpenMode::read_write, LastLink::follow).error(), HostError::path_not_found);
  temp.write_file("plain", "x");
  // create_new must not touch a file that is already there, and reports it as access denied. A
  // directory gives the same error in the three modes below.
  EXPECT_EQ(host.open(temp / "plain", OpenMode::create_new, LastLink::follow).error(), HostError::access_denied);
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_or_truncate, OpenMode::read_write})
    EXPECT_EQ(host.open(temp.path(), mode, LastLink::follow).error(), HostError::access_denied);

  const HostHandle created = opened("created", OpenMode::create_new);
  EXPECT_EQ(host.close(created), HostError::none);
  EXPECT_TRUE(temp.exists("created"));

  // Emptied, and a hidden file stays hidden.
  ASSERT_TRUE(::SetFileAttributesW(utf16_from_utf8(temp / "plain").c_str(), FILE_ATTRIBUTE_HIDDEN));
  // Windows refuses CREATE_ALWAYS on a hidden file unless the hidden attribute is passed along, so
  // this open fails if the body truncates that way without care for attributes.
  const HostHandle truncated = opened("plain", OpenMode::create_or_truncate);
  EXPECT_EQ(host.length(truncated).value(), 0);
  EXPECT_EQ(host.close(truncated), HostError::none);
  // Read after closing, so it is the attribute left on disk that counts.
  EXPECT_NE(::GetFileAttributesW(utf16_from_utf8(temp / "plain").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The run denies other programs nothing; a program that denies writing makes
// the run's open "Permission denied", as DOS's sharing rules did.
TEST_F(Win32HostFilesTest, SharingWithOtherPrograms) {
  temp.write_file("bbs.log", "x");
  const HostHandle mine = opened("bbs.log", OpenMode::read_write);
  // Windows grants this only if the run's handle shares reading, writing and deleting, so leaving
  // out any one of them fails the test. The other side must in turn share reading and writing,
  // which the run's handle already has.
  const HANDLE other = held_by_another("bbs.log", GENERIC_READ | GENERIC_WRITE | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << ::GetLastError();
  ::CloseHandle(other);
  EXPECT_EQ(host.close(mine), HostError::none);

  // Sharing only reading denies writing to all later opens, so read_write must fail while this
  // handle is held.
  const HANDLE denying = held_by_another("bbs.log", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(denying, INVALID_HANDLE_VALUE);
  const auto refused = host.open(temp / "bbs.log", OpenMode::read_write, LastLink::refuse);
  EXPECT_EQ(refused.error(), HostError::sharing_violation);
  // The host error keeps its own value, sharing_violation; only the message built from it is the
  // one for denied access.
  EXPECT_EQ(failure_message(failure_from_host_error(refused.error(), Operation::open)), "Permission denied");
  ::CloseHandle(denying);
}

// Links among the directories are followed; in the last component they are
// refused when asked, a dangling one too, and nothing is created through it.
TEST_F(Win32HostFilesTest, ALinkIsRefusedWhenAsked) {
  temp.write_file("target", "x");
  temp.make_directory("real");
  // Returns zero on failure. The added flag lets an account without the symbolic link privilege
  // make links where Windows is in developer mode; elsewhere the test is skipped.
  const auto link = [&](std::string_view name, std::string_view target, DWORD flags) {
    return ::CreateSymbolicLinkW(utf16_from_utf8(temp / name).c_str(), utf16_from_utf8(temp / target).c_str(),
                                 flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  };
  // Some hosts report success and make nothing (Wine 8: the end-to-end tests
  // cover its links, which are the Unix file system's).
  if (!link("link", "target", 0) || !link("dangling", "gone", 0) ||
      !link("dir", "real", SYMBOLIC_LINK_FLAG_DIRECTORY) || !temp.exists("link"))
    GTEST_SKIP() << "no symbolic links can be made here";
  // The two modes that can change or create a file, where following a link would do damage.
  for (OpenMode mode : {OpenMode::create_or_truncate, OpenMode::read_write}) {
    EXPECT_EQ(host.open(temp / "link", mode, LastLink::refuse).error(), HostError::access_denied);
    EXPECT_EQ(host.open(temp / "dangling", mode, LastLink::refuse).error(), HostError::access_denied);
  }
  // Checked after both modes: create_or_truncate would have emptied the target through "link", and
  // either mode could have created "gone" through "dangling".
  EXPECT_EQ(temp.read_file("target"), "x");
  EXPECT_FALSE(temp.exists("gone"));
  // The link is in the middle of the path, so refusing a last link does not apply, and the new
  // file appears in the real directory.
  const auto through_directory = host.open(temp / "dir/new", OpenMode::create_or_truncate, LastLink::refuse);
  ASSERT_TRUE(through_directory.ok());
  host.close(through_directory.value());
  EXPECT_TRUE(temp.exists("real/new"));
  const auto followed = host.open(temp / "link", OpenMode::read_existing, LastLink::follow);
  ASSERT_TRUE(followed.ok());
  host.close(followed.value());
}

// The log is opened at 5 bytes and the other program then adds 7, so the append belongs at 12. A
// body that kept the length from opening would overwrite "other".
TEST_F(Win32HostFilesTest, AppendWritesAtTheEndAsItIsThen) {
  temp.write_file("bbs.log", "abc\r\n");
  const HostHandle log = opened("bbs.log", OpenMode::read_write);
  // It must share writing, since the run's handle is already open for writing; with
  // FILE_APPEND_DATA as its only write access, its own text goes to the end.
  const HANDLE other = held_by_another("bbs.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(other, "other\r\n", 7, &written, nullptr));
  ::CloseHandle(other);
  EXPECT_EQ(host.append(log, bytes_of("mine\r\n")).value(), 6u);
  EXPECT_EQ(host.close(log), HostError::none);
  EXPECT_EQ(temp.read_file("bbs.log"), "abc\r\nother\r\nmine\r\n");
}

// One handle throughout, with the content going from "0123456789" to "0123AB6789", then "0123A"
// after shortening and "0123AZ" after the append.
TEST_F(Win32HostFilesTest, ReadsAndWritesAtOffsets) {
  const HostHandle file = opened("data", OpenMode::read_write);
  EXPECT_EQ(host.write_at(file, bytes_of("0123456789"), 0).value(), 10u);
  EXPECT_EQ(host.write_at(file, bytes_of("AB"), 4).value(), 2u);
  unsigned char buffer[8];
  // Eight bytes are asked for at offset 6 of 10, so four come back.
  EXPECT_EQ(host.read_at(file, buffer, 6).value(), 4u);  // short at the end
  EXPECT_EQ(std::string(buffer, buffer + 4), "6789");
  // An offset past the end reads as zero bytes and is not an error.
  EXPECT_EQ(host.read_at(file, buffer, 20).value(), 0u);
  EXPECT_EQ(host.shorten(file, 5), HostError::none);
  EXPECT_EQ(host.length(file).value(), 5);
  // The last offset used was 20, so an append that trusted a file pointer could leave a gap.
  EXPECT_EQ(host.append(file, bytes_of("Z")).value(), 1u);  // at the end, not at the last offset used
  EXPECT_EQ(host.close(file), HostError::none);
  EXPECT_EQ(temp.read_file("data"), "0123AZ");
}

// An inheritable handle would pass to child processes started with inheritance on, and keep the
// file open for as long as they run.
TEST_F(Win32HostFilesTest, HandlesAreNotInherited) {
  temp.write_file("main.cfg", "x");
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_new, OpenMode::create_or_truncate,
                        OpenMode::read_write}) {
    // "main.cfg" exists already, which create_new would refuse, so that mode gets a name of its
    // own.
    const HostHandle file = opened(mode == OpenMode::create_new ? "new" : "main.cfg", mode);
    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(handle_of(file), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    host.close(file);
  }
}

TEST_F(Win32HostFilesTest, TheNullDevice) {
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::read_write, OpenMode::create_or_truncate}) {
    // Opened with links refused, to show that the device still passes the check for links.
    auto device = host.open(host.null_device(), mode, LastLink::refuse);
    ASSERT_TRUE(device.ok()) << static_cast<int>(device.error());
    unsigned char buffer[4];
    EXPECT_EQ(host.length(device.value()).value(), 0);
    // Reading is skipped for create_or_truncate and appending for read_existing, as those handles
    // lack the access.
    if (mode != OpenMode::create_or_truncate) EXPECT_EQ(host.read_at(device.value(), buffer, 0).value(), 0u);
    // All 4 bytes are reported as written though none are kept; a smaller count would look like a
    // full disk to a caller.
    if (mode != OpenMode::read_existing) EXPECT_EQ(host.append(device.value(), bytes_of("gone")).value(), 4u);
    EXPECT_EQ(host.close(device.value()), HostError::none);
  }
}

TEST_F(Win32HostFilesTest, DirectoriesAndEntries) {
  temp.make_directory("Sub");
  temp.write_file("b", "");
  temp.write_file("A", "");
  // A name outside ASCII, as UTF-8 of its UTF-16.
  const HANDLE named = ::CreateFileW(utf16_from_utf8(temp / "").append(L"M\u00FCller").c_str(), GENERIC_WRITE, 0,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The name was made directly in UTF-16, so the checks below test the conversion to UTF-8
  // independently: U+00FC must come back as the bytes C3 BC.
  ASSERT_NE(named, INVALID_HANDLE_VALUE);
  ::CloseHandle(named);
  EXPECT_EQ(host.entry_kind(temp / "Sub"), HostFiles::EntryKind::directory);
  EXPECT_EQ(host.entry_kind(temp / "b"), HostFiles::EntryKind::file);
  EXPECT_EQ(host.entry_kind(temp / "M\xC3\xBCller"), HostFiles::EntryKind::file);
  EXPECT_EQ(host.entry_kind(temp / "none"), HostFiles::EntryKind::none);
  // Byte order puts capitals first, so "Sub" precedes "b", unlike an order that ignores case.
  // Files::lookup relies on this order when several names differ only in case.
  EXPECT_EQ(host.list_directory(temp.path()).value(),
            (std::vector<std::string>{"A", "M\xC3\xBCller", "Sub", "b"}));
  EXPECT_TRUE(host.list_directory(temp / "Sub").value().empty());
  // One name is absent and the other is a plain file. The host errors may differ, so the check is
  // on the message, which must be the same for both.
  for (const char* missing : {"none", "b"}) {
    const HostError error = host.list_directory(temp / missing).error();
    EXPECT_EQ(failure_message(failure_from_host_error(error, Operation::open)), "Path not found") << missing;
  }
  // Renaming onto an existing name must succeed and leave one file, "A", which the first remove
  // then deletes and the second no longer finds.
  EXPECT_EQ(host.rename(temp / "b", temp / "A"), HostError::none);  // replaces
  EXPECT_FALSE(temp.exists("b"));
  EXPECT_EQ(host.remove(temp / "A"), HostError::none);
  EXPECT_EQ(host.remove(temp / "A"), HostError::not_found);
}

}  // namespace
}  // namespace zephlist
