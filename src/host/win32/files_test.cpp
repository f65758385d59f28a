// The Windows body against a real temporary folder: the contract every
// HostFiles keeps, and what only this body does.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/failure.h"
#include "host/files.h"
#include "host/win32/text.h"
#include "support/host_files_contract.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::HostFilesContract;
using testing::TempDir;

// Runs the shared host-file contract against the real Windows file system, then checks what shows
// only through Win32 handles, attributes, sharing modes and links. Win32Disk hands the contract
// suite host_files() and a temporary folder; Win32HostFilesTest gives each further test the same
// pair. The tests work on that folder from two sides: the calls under test go through host, while
// TempDir and raw Win32 calls prepare the files, play the other program and inspect the result.
// Sharing modes make the order of opening and closing matter, since a handle still open can decide
// whether the next open succeeds.
struct Win32Disk final : testing::ContractDisk {
  HostFiles& host() override { return host_files(); }
  std::string root() const override { return temp.path(); }
  void make_directory(const std::string& host_path) override { std::filesystem::create_directories(host_path); }
  bool replaces_open_files() const override { return false; }
  TempDir temp;
};

INSTANTIATE_TEST_SUITE_P(Win32, HostFilesContract,
                         ::testing::Values(testing::ContractCase{"win32",
                                                                 [] { return std::make_unique<Win32Disk>(); }}),
                         testing::contract_case_name);

// Only a view: the text must outlive the call that uses it, as the literals here do. The size
// leaves out a literal's closing null, so "description" gives 11 bytes.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Holds because a HostHandle here carries the Win32 handle's own value; it is widened to pointer
// size before it becomes a pointer.
HANDLE handle_of(HostHandle file) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file)); }

class Win32HostFilesTest : public ::testing::Test {
 protected:
  // Follows links, so tests of refusal call host.open themselves.
  HostHandle opened(std::string_view relative, OpenMode mode) {
    auto result = host.open(temp / relative, mode, LastLink::follow);
    EXPECT_TRUE(result.ok()) << relative << " error " << static_cast<int>(result.error());
    return result.value();
  }

  // Another program's handle on a file, sharing only what `share` allows.
  HANDLE held_by_another(std::string_view relative, DWORD access, DWORD share) {
    // Windows checks sharing both ways: share must allow the access that open handles already
    // have, and those handles must share the access asked for here. A conflict or a missing file
    // gives INVALID_HANDLE_VALUE. The caller closes the handle.
    return ::CreateFileW(utf16_from_utf8(temp / relative).c_str(), access, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  TempDir temp;
  HostFiles& host = host_files();
};

// Emptying a file keeps its attributes: a hidden file stays hidden.
TEST_F(Win32HostFilesTest, EmptyingKeepsAttributes) {
  temp.write_file("plain", "x");
  ASSERT_TRUE(::SetFileAttributesW(utf16_from_utf8(temp / "plain").c_str(), FILE_ATTRIBUTE_HIDDEN));
  // CreateFileW with CREATE_ALWAYS and ordinary attributes is denied on a hidden file, so emptying
  // one has to go another way about it.
  const HostHandle truncated = opened("plain", OpenMode::create_anew);
  EXPECT_EQ(host.length(truncated).value(), 0);
  EXPECT_EQ(host.close(truncated), HostError::none);
  EXPECT_NE(::GetFileAttributesW(utf16_from_utf8(temp / "plain").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The run denies other programs nothing; a program that denies writing makes
// the run's open "Permission denied", as DOS's sharing rules did.
TEST_F(Win32HostFilesTest, SharingWithOtherPrograms) {
  temp.write_file("bbs.log", "x");
  const HostHandle mine = opened("bbs.log", OpenMode::read_write);
  const HANDLE other =
      held_by_another("bbs.log", GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << ::GetLastError();
  ::CloseHandle(other);
  EXPECT_EQ(host.close(mine), HostError::none);

  const HANDLE denying = held_by_another("bbs.log", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(denying, INVALID_HANDLE_VALUE);
  const auto refused = host.open(temp / "bbs.log", OpenMode::read_write, LastLink::refuse);
  EXPECT_EQ(refused.error(), HostError::sharing_violation);
  EXPECT_EQ(failure_message(failure_from_host_error(refused.error(), Operation::open)), "Permission denied");
  ::CloseHandle(denying);
}

// Links among the directories are followed; in the last component they are
// refused when asked, a dangling one too, and nothing is created through it.
TEST_F(Win32HostFilesTest, ALinkIsRefusedWhenAsked) {
  temp.write_file("target", "x");
  temp.make_directory("real");
  // Windows fixes whether a link is to a file or a directory when it is made, hence the flag for
  // "dir". The target need not exist, which is how "dangling" can point at "gone".
  const auto link = [&](std::string_view name, std::string_view target, DWORD flags) {
    return ::CreateSymbolicLinkW(utf16_from_utf8(temp / name).c_str(), utf16_from_utf8(temp / target).c_str(),
                                 flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  };
  // Some hosts report success and make nothing (Wine 8: the end-to-end tests
  // cover its links, which are the Unix file system's).
  if (!link("link", "target", 0) || !link("dangling", "gone", 0) ||
      !link("dir", "real", SYMBOLIC_LINK_FLAG_DIRECTORY) || !temp.exists("link"))
    GTEST_SKIP() << "no symbolic links can be made here";
  // Followed by mistake, create_anew would empty "target", and either mode would create "gone"
  // through the dangling link. The two checks after the loop look for just that.
  for (OpenMode mode : {OpenMode::create_anew, OpenMode::read_write}) {
    EXPECT_EQ(host.open(temp / "link", mode, LastLink::refuse).error(), HostError::link_refused);
    EXPECT_EQ(host.open(temp / "dangling", mode, LastLink::refuse).error(), HostError::link_refused);
  }
  EXPECT_EQ(temp.read_file("target"), "x");
  EXPECT_FALSE(temp.exists("gone"));
  // Here the link is "dir", not the last component "new", so even LastLink::refuse lets it through
  // and the file appears in "real".
  const auto through_directory = host.open(temp / "dir/new", OpenMode::create_anew, LastLink::refuse);
  ASSERT_TRUE(through_directory.ok());
  host.close(through_directory.value());
  EXPECT_TRUE(temp.exists("real/new"));
  const auto followed = host.open(temp / "link", OpenMode::read_existing, LastLink::follow);
  ASSERT_TRUE(followed.ok());
  host.close(followed.value());
}

// A hard link is no reparse point but an equal name for the same file, so writing through one name
// changes what the others show. Opening to write in place is therefore refused, while create_anew
// gives the name a new file and leaves the old one to its other names.
TEST_F(Win32HostFilesTest, AFileWithASecondNameIsMadeAnewOrRefusedNeverWrittenThrough) {
  temp.write_file("database.cfg", "records");
  const std::wstring original = utf16_from_utf8(temp / "database.cfg");
  ASSERT_TRUE(::CreateHardLinkW(utf16_from_utf8(temp / "FILE_ID.DIZ").c_str(), original.c_str(), nullptr));
  ASSERT_TRUE(::CreateHardLinkW(utf16_from_utf8(temp / "bbs.log").c_str(), original.c_str(), nullptr));
  EXPECT_EQ(host.open(temp / "bbs.log", OpenMode::read_write, LastLink::refuse).error(), HostError::link_refused);
  const HostHandle made = host.open(temp / "FILE_ID.DIZ", OpenMode::create_anew, LastLink::refuse).value();
  EXPECT_EQ(host.write_at(made, bytes_of("description"), 0).value(), 11u);
  EXPECT_EQ(host.close(made), HostError::none);
  EXPECT_EQ(temp.read_file("FILE_ID.DIZ"), "description");
  // Emptying the shared file instead of replacing the name would have left "description" here too.
  EXPECT_EQ(temp.read_file("database.cfg"), "records");
}

TEST_F(Win32HostFilesTest, AppendWritesAtTheEndAsItIsThen) {
  temp.write_file("bbs.log", "abc\r\n");
  const HostHandle log = opened("bbs.log", OpenMode::read_write);
  // The run already holds the file for reading and writing, so both must be shared or this open
  // fails.
  const HANDLE other = held_by_another("bbs.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(other, "other\r\n", 7, &written, nullptr));
  ::CloseHandle(other);
  // The file had 5 bytes when the run opened it and has 12 after the other program's 7. An end
  // remembered from the open would put "mine" at offset 5, over "other".
  EXPECT_EQ(host.append(log, bytes_of("mine\r\n")).value(), 6u);
  EXPECT_EQ(host.close(log), HostError::none);
  EXPECT_EQ(temp.read_file("bbs.log"), "abc\r\nother\r\nmine\r\n");
}

// Positions and lengths past 2 GiB and 4 GiB, where a 32-bit offset would
// turn negative or wrap (the file is sparse where the file system makes
// it so, as under Wine).
TEST_F(Win32HostFilesTest, PositionsAndLengthsPastTwoAndFourGiB) {
  constexpr std::int64_t past_2_gib = (std::int64_t{1} << 31) + 1;
  constexpr std::int64_t past_4_gib = (std::int64_t{1} << 32) + 5;
  const HostHandle file = opened("large", OpenMode::read_write);
  EXPECT_EQ(host.write_at(file, bytes_of("mid"), past_2_gib).value(), 3u);
  EXPECT_EQ(host.write_at(file, bytes_of("far"), past_4_gib).value(), 3u);
  EXPECT_EQ(host.length(file).value(), past_4_gib + 3);
  EXPECT_EQ(host.append(file, bytes_of("end")).value(), 3u);
  EXPECT_EQ(host.length(file).value(), past_4_gib + 6);
  for (const auto& [offset, expected] : {std::pair{past_2_gib, "mid"}, {past_4_gib, "far"}, {past_4_gib + 3, "end"}}) {
    std::string read(3, '\0');
    EXPECT_EQ(host.read_at(file, {reinterpret_cast<unsigned char*>(read.data()), read.size()}, offset).value(), 3u);
    EXPECT_EQ(read, expected) << offset;
  }
  EXPECT_EQ(host.shorten(file, past_2_gib + 2), HostError::none);
  EXPECT_EQ(host.length(file).value(), past_2_gib + 2);
  EXPECT_EQ(host.close(file), HostError::none);
}

TEST_F(Win32HostFilesTest, AnAppendGoesToTheEndNotWhereTheLastWriteStopped) {
  const HostHandle file = opened("data", OpenMode::read_write);
  EXPECT_EQ(host.write_at(file, bytes_of("0123456789"), 0).value(), 10u);
  EXPECT_EQ(host.write_at(file, bytes_of("AB"), 4).value(), 2u);
  // The last write stopped at offset 6, while the file ends at 10. An append at 6 would give
  // "0123ABZ789".
  EXPECT_EQ(host.append(file, bytes_of("Z")).value(), 1u);
  EXPECT_EQ(host.close(file), HostError::none);
  EXPECT_EQ(temp.read_file("data"), "0123AB6789Z");
}

TEST_F(Win32HostFilesTest, HandlesAreNotInherited) {
  temp.write_file("main.cfg", "x");
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::create_new, OpenMode::create_anew, OpenMode::read_write}) {
    const HostHandle file = opened(mode == OpenMode::create_new ? "new" : "main.cfg", mode);
    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(handle_of(file), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    host.close(file);
  }
}

// The null device is no link, and takes appends.
TEST_F(Win32HostFilesTest, TheNullDeviceWhereLinksAreRefused) {
  for (OpenMode mode : {OpenMode::read_existing, OpenMode::read_write, OpenMode::create_anew}) {
    auto device = host.open(host.null_device(), mode, LastLink::refuse);
    ASSERT_TRUE(device.ok()) << static_cast<int>(device.error());
    unsigned char buffer[4];
    EXPECT_EQ(host.length(device.value()).value(), 0);
    // Reading is tried only in the modes other than create_anew, and gives 0 bytes, the end of the
    // file, at once.
    if (mode != OpenMode::create_anew) {
      EXPECT_EQ(host.read_at(device.value(), buffer, 0).value(), 0u);
    }
    if (mode != OpenMode::read_existing) {
      // All 4 bytes count as written although the device keeps none, so a caller sees no short
      // write.
      EXPECT_EQ(host.append(device.value(), bytes_of("gone")).value(), 4u);
    }
    EXPECT_EQ(host.close(device.value()), HostError::none);
  }
}

// CON, AUX, COM1 and their kin are devices in any folder: refused at once.
TEST_F(Win32HostFilesTest, DeviceNamesAreNoFiles) {
  // Bare names and names with an extension, in either case: an extension does not make a device
  // name an ordinary one.
  for (const char* name : {"CON", "con.dat", "AUX.DAT", "COM1", "LPT1.TXT"}) {
    for (OpenMode mode : {OpenMode::read_existing, OpenMode::read_write}) {
      const auto device = host.open(temp / name, mode, LastLink::follow);
      EXPECT_FALSE(device.ok()) << name;
      if (device.ok()) host.close(device.value());
    }
  }
}

// A temporary file that a living run holds cannot be deleted, so a later run
// removes only those that runs which died left behind.
TEST_F(Win32HostFilesTest, TemporariesLeftByARunThatDiedAreRemovedButNotThoseOfALiveOne) {
  // A temporary for QCFILE.DIR is named with a dot before it and a dot and six characters after
  // it. Each of the four files tests one condition: an abandoned one, one in use, a suffix of
  // seven characters, and a temporary of another target.
  temp.write_file(".QCFILE.DIR.Ab12Cd", "left behind");
  temp.write_file(".QCFILE.DIR.Live01", "in use");
  temp.write_file(".QCFILE.DIR.toolong", "not of the kind");
  temp.write_file(".QCFILE.ZIP.Ab12Cd", "another file's");
  // Deletion is not shared, and that alone protects this file: its name matches as well as the
  // abandoned one's.
  const HANDLE live = held_by_another(".QCFILE.DIR.Live01", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(live, INVALID_HANDLE_VALUE);
  // Making a temporary also clears away the abandoned ones for the same target.
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  auto names = host.list_directory(temp.path()).value();
  // Three survivors and the new temporary.
  EXPECT_EQ(names.size(), 4u);  // the new temporary among them
  for (const char* name : {".QCFILE.DIR.Live01", ".QCFILE.DIR.toolong", ".QCFILE.ZIP.Ab12Cd"})
    EXPECT_TRUE(temp.exists(name)) << name;
  EXPECT_FALSE(temp.exists(".QCFILE.DIR.Ab12Cd"));
  EXPECT_EQ(host.close(file), HostError::none);
  // Closed without put_in_place, the new temporary disappears, which leaves the three survivors.
  EXPECT_EQ(host.list_directory(temp.path()).value().size(), 3u);
  ::CloseHandle(live);
}

// "Dir123" has the six characters of a temporary's suffix, so the name matches fully and only its
// being a directory keeps it.
TEST_F(Win32HostFilesTest, ADirectoryWithATemporarysNameIsNoLeftover) {
  temp.make_directory(".QCFILE.DIR.Dir123");
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  EXPECT_EQ(host.status(temp / ".QCFILE.DIR.Dir123").value().kind, HostFiles::EntryKind::directory);
  EXPECT_EQ(host.close(file), HostError::none);
}

// The file a temporary replaces must be one the run could write in place:
// one another program holds against writing is Permission denied, a
// read-only one Path/File access error, before anything is made; a hidden
// one stays hidden.
TEST_F(Win32HostFilesTest, ATemporaryReplacesOnlyAWritableFileAndKeepsItHidden) {
  temp.write_file("QCFILE.DIR", "old");
  const HANDLE denying = held_by_another("QCFILE.DIR", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(denying, INVALID_HANDLE_VALUE);
  EXPECT_EQ(host.create_temporary(temp / "QCFILE.DIR").error(), HostError::sharing_violation);
  ::CloseHandle(denying);
  // The target alone is listed, so the refused call left no temporary behind.
  EXPECT_EQ(host.list_directory(temp.path()).value(), std::vector<std::string>{"QCFILE.DIR"});

  ASSERT_TRUE(::SetFileAttributesW(utf16_from_utf8(temp / "QCFILE.DIR").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(host.create_temporary(temp / "QCFILE.DIR").error(), HostError::access_denied);
  EXPECT_EQ(host.list_directory(temp.path()).value(), std::vector<std::string>{"QCFILE.DIR"});

  // SetFileAttributesW replaces the whole set, so this also clears the read-only attribute that
  // would have the next call refused.
  ASSERT_TRUE(::SetFileAttributesW(utf16_from_utf8(temp / "QCFILE.DIR").c_str(), FILE_ATTRIBUTE_HIDDEN));
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  // Put in place while still open; the close that follows must no longer remove it, as it does a
  // temporary that was never put in place.
  EXPECT_EQ(host.put_in_place(file, temp / "QCFILE.DIR"), HostError::none);
  EXPECT_EQ(host.close(file), HostError::none);
  EXPECT_NE(::GetFileAttributesW(utf16_from_utf8(temp / "QCFILE.DIR").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  // Nothing was written to the temporary, so an empty file shows that "old" was replaced.
  EXPECT_EQ(temp.read_file("QCFILE.DIR"), "");
}

// Callers listing the folder do not see a temporary: it is hidden until it is
// put in place, and the listing it becomes is not.
TEST_F(Win32HostFilesTest, ATemporaryIsHiddenUntilItIsInPlace) {
  const HostHandle file = host.create_temporary(temp / "QCFILE.DIR").value();
  const auto names = host.list_directory(temp.path()).value();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with(".QCFILE.DIR.")) << names[0];
  EXPECT_NE(::GetFileAttributesW(utf16_from_utf8(temp / names[0]).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(host.write_at(file, bytes_of("new"), 0).value(), 3u);
  EXPECT_EQ(host.put_in_place(file, temp / "QCFILE.DIR"), HostError::none);
  EXPECT_EQ(host.close(file), HostError::none);
  EXPECT_EQ(host.list_directory(temp.path()).value(), std::vector<std::string>{"QCFILE.DIR"});
  EXPECT_EQ(::GetFileAttributesW(utf16_from_utf8(temp / "QCFILE.DIR").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(temp.read_file("QCFILE.DIR"), "new");
}

// Names outside ASCII are the UTF-8 of their UTF-16.
TEST_F(Win32HostFilesTest, NamesInUtf8) {
  // The name itself is added as UTF-16, so the checks below compare the host's UTF-8 with a name
  // that no conversion here produced.
  const HANDLE named = ::CreateFileW(utf16_from_utf8(temp / "").append(L"M\u00FCller").c_str(), GENERIC_WRITE, 0,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(named, INVALID_HANDLE_VALUE);
  ::CloseHandle(named);
  temp.write_file("b", "");
  EXPECT_EQ(host.status(temp / "M\xC3\xBCller").value().kind, HostFiles::EntryKind::file);
  // The order is part of the check: by byte value M (4D) comes before b (62), while an order that
  // ignores case would put b first.
  EXPECT_EQ(host.list_directory(temp.path()).value(), (std::vector<std::string>{"M\xC3\xBCller", "b"}));
  // These three bytes are the UTF-8 of U+2591, a character of three bytes but a single UTF-16
  // unit.
  const HostHandle made = host.open(temp / "\xE2\x96\x91", OpenMode::create_new, LastLink::refuse).value();
  EXPECT_EQ(host.close(made), HostError::none);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(utf16_from_utf8(temp / "\xE2\x96\x91"))));
}

}  // namespace
}  // namespace zephlist
