#include "dos/path_resolver.h"

#include <gtest/gtest.h>

#include "support/fault_host_files.h"
#include "support/memory_host_files.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::FaultHostFiles;
using testing::MemoryHostFiles;

// An in-memory disk whose /c is drive C:, the current directory C:\BBS.
class PathResolverTest : public ::testing::Test {
 protected:
  PathResolverTest() { disk.make_directory("/c/BBS"); }

  static Drives drives() { return testing::bbs_drives("/c"); }

  // The host path a DOS path leads to, or the failure's message.
  std::string resolved(std::string_view dos_path) {
    auto result = resolver.resolve(dos_path);
    if (const FailureKind* kind = std::get_if<FailureKind>(&result)) return std::string(failure_message(*kind));
    return std::get<HostPath>(result).path;
  }

  MemoryHostFiles disk;
  // Must stay declared after disk: members are built in declaration order, and the resolver keeps
  // a reference to the disk.
  PathResolver resolver{disk, drives()};
};

TEST_F(PathResolverTest, LooksUpEachComponentIgnoringCase) {
  disk.make_directory("/c/Files/Sub");
  disk.write_file("/c/Files/Sub/qcfile.dir", "");
  disk.write_file("/c/BBS/SYSPATHS.CFG", "");
  EXPECT_EQ(resolved("C:\\FILES\\sub\\QCFILE.DIR"), "/c/Files/Sub/qcfile.dir");
  EXPECT_EQ(resolved("syspaths.cfg"), "/c/BBS/SYSPATHS.CFG");
  // Forward slashes separate like backslashes, and a doubled or trailing one adds no component.
  EXPECT_EQ(resolved("c:/files//SUB/"), "/c/Files/Sub");
  EXPECT_EQ(resolved("C:\\"), "/c");
  // Nothing matches: the last component keeps the program's spelling.
  EXPECT_EQ(resolved("\\FILES\\QCFILE.ZIP"), "/c/Files/QCFILE.ZIP");
  // From C:\BBS the walk goes to /c, /c/Files, back to /c, then /c/BBS, where bbs.log matches
  // nothing and keeps its spelling.
  EXPECT_EQ(resolved("..\\files\\..\\bbs\\bbs.log"), "/c/BBS/bbs.log");
  // Where a file is or would be created.
  const auto where = std::get<HostPath>(resolver.resolve("C:\\FILES\\NEW.TXT"));
  EXPECT_EQ(where.directory, "/c/Files");
  EXPECT_FALSE(where.null_device);
}

TEST_F(PathResolverTest, ExactSpellingWinsElseFirstInByteOrder) {
  disk.make_directory("/c/tie/ABC");
  disk.make_directory("/c/tie/abc");
  disk.make_directory("/c/tie/Abc");
  disk.write_file("/c/tie/Abc/x.dat", "");
  disk.write_file("/c/tie/ABC/x.dat", "");
  EXPECT_EQ(resolved("C:\\TIE\\Abc\\X.DAT"), "/c/tie/Abc/x.dat");
  EXPECT_EQ(resolved("C:\\TIE\\abc"), "/c/tie/abc");
  EXPECT_EQ(resolved("C:\\TIE\\aBC\\X.DAT"), "/c/tie/ABC/x.dat");
  EXPECT_EQ(resolved("C:\\TIE\\abC"), "/c/tie/ABC");
  // Code page 437's accented pairs fold (0x82 and 0x90 are e and E acute);
  // Greek sigma 0xE5 is not capital sigma 0xE4.
  disk.write_file("/c/tie/\x90T\x90.DAT", "");
  disk.write_file("/c/tie/\xE4X.DAT", "");
  EXPECT_EQ(resolved("C:\\TIE\\\x82T\x82.DAT"), "/c/tie/\x90T\x90.DAT");
  EXPECT_EQ(resolved("C:\\TIE\\\xE5X.DAT"), "/c/tie/\xE5X.DAT");
}

TEST_F(PathResolverTest, DotsAreAppliedToWhatExists) {
  disk.write_file("/c/SECRET/KEY.TXT", "key");
  disk.make_directory("/c/BBS/WORK");
  const struct {
    const char* path;
    const char* result;
  } cases[] = {
      {"C:\\BBS\\WORK\\..\\..\\SECRET\\KEY.TXT", "/c/SECRET/KEY.TXT"},
      {"WORK\\.\\..\\WORK\\X", "/c/BBS/WORK/X"},
      {"C:\\..\\..\\BBS", "/c/BBS"},  // never above the root
      {"C:\\BBS\\..", "/c"},
      {"WORK\\.", "/c/BBS/WORK"},
      // Through a directory that does not exist, or a file, nothing is reached.
      {"C:\\BBS\\WORK\\MISSING\\..\\..\\..\\SECRET\\KEY.TXT", "Path not found"},
      {"\\SECRET\\KEY.TXT\\..\\..\\BBS\\WORK", "Path not found"},
      {"MISSING\\..\\X", "Path not found"},
      {"MISSING\\.", "Path not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.path), c.result) << c.path;
  // A path ending in ".." still names a directory and its parent: the walk is left holding /c and
  // /c/BBS, which become directory and path.
  const auto parent = std::get<HostPath>(resolver.resolve("C:\\BBS\\WORK\\.."));
  EXPECT_EQ(parent.directory, "/c");
  EXPECT_EQ(parent.path, "/c/BBS");
}

TEST_F(PathResolverTest, HostErrorsOnTheWayAreTheFailuresTheyStandFor) {
  disk.make_directory("/c/Files/Sub");
  for (const HostError error : {HostError::device_io, HostError::access_denied, HostError::not_ready}) {
    // The run without a fault counts the host operations that one resolve makes; the loop then
    // repeats it, failing one operation at a time, so each host call on the way is covered.
    FaultHostFiles dry(disk, 0, HostError::none);
    PathResolver(dry, drives()).resolve("C:\\FILES\\SUB\\X.DAT");
    for (int at = 1; at <= dry.operation_count(); ++at) {
      FaultHostFiles failing(disk, at, error);
      // A new resolver each time, so that no names looked up in an earlier pass can spare a host
      // call and shift the count.
      auto result = PathResolver(failing, drives()).resolve("C:\\FILES\\SUB\\X.DAT");
      ASSERT_TRUE(std::holds_alternative<FailureKind>(result)) << dry.calls()[at - 1];
      EXPECT_EQ(std::get<FailureKind>(result), failure_from_host_error(error, Operation::open));
    }
  }
}

TEST_F(PathResolverTest, NulIsTheNullDevice) {
  // The name counts with an extension, in small letters, in a directory that does not exist, and
  // on an unmapped drive with a trailing colon.
  for (const char* path : {"NUL", "C:\\NOWHERE\\nul.txt", "Q:NUL:"}) {
    SCOPED_TRACE(path);
    const auto where = std::get<HostPath>(resolver.resolve(path));
    EXPECT_EQ(where.path, disk.null_device());
    EXPECT_TRUE(where.null_device);
  }
}

TEST_F(PathResolverTest, PathFailures) {
  disk.write_file("/c/BBS/main.cfg", "x");
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"C:\\MISSING\\X.DAT", "Path not found"},
      {"C:\\BBS\\MAIN.CFG\\X.DAT", "Path not found"},  // a file on the way
      {"D:\\X.DAT", "Path not found"},                 // unmapped drive
      {"D:X.DAT", "Path not found"},
      {"AREA?.DAT", "Bad file name"},
      {"C:\\BBS\\.DAT", "Bad file name"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.path), c.message) << c.path;
  EXPECT_FALSE(disk.exists("/c/MISSING"));
}

// On Windows the host names are the UTF-8 of the DOS names' code page 437
// characters: 0x81 is the u-umlaut the folder shows.
TEST_F(PathResolverTest, WindowsNamesAreCodePage437InUtf8) {
  Drives windows = drives();
  windows.syntax = HostSyntax::windows;
  PathResolver on_windows{disk, windows};
  const auto path_of = [&](std::string_view dos_path) {
    auto result = on_windows.resolve(dos_path);
    if (const FailureKind* kind = std::get_if<FailureKind>(&result)) return std::string(failure_message(*kind));
    return std::get<HostPath>(result).path;
  };
  disk.make_directory("/c/M\xC3\xBCller");
  disk.write_file(
      "/c/M\xC3\xBCller/\xE2\x96\x91"
      "files.dat",
      "");
  disk.write_file("/c/M\xC3\xBCller/\xC3\xA3.dat", "");  // a-tilde: no DOS name
  EXPECT_EQ(path_of("C:\\M\x81LLER\\\xB0"
                    "FILES.DAT"),
            "/c/M\xC3\xBCller/\xE2\x96\x91"
            "files.dat");
  EXPECT_EQ(path_of("C:\\M\x81ller\\\x81.NEW"), "/c/M\xC3\xBCller/\xC3\xBC.NEW");
  EXPECT_EQ(path_of("C:\\M\x9ALLER\\X.DAT"), "/c/M\xC3\xBCller/X.DAT");  // U-umlaut folds
  disk.write_file("/c/\xCE\xA3X.DAT", "");                               // capital sigma: DOS's 0xE4, not 0xE5
  EXPECT_EQ(path_of("C:\\\xE5X.DAT"), "/c/\xCF\x83X.DAT");
  EXPECT_EQ(path_of("C:\\M\x81LLER\\?.DAT"), "Bad file name");
}

// Windows opens a device for these names in any folder; elsewhere they are
// files like any other.
TEST_F(PathResolverTest, WindowsDeviceNamesAreDeviceUnavailableOnWindows) {
  disk.make_directory("/c/BBS/DATA");
  Drives windows = drives();
  windows.syntax = HostSyntax::windows;
  PathResolver on_windows{disk, windows};
  const auto message = [](PathResolver& by, std::string_view path) {
    auto result = by.resolve(path);
    if (const FailureKind* kind = std::get_if<FailureKind>(&result)) return std::string(failure_message(*kind));
    return std::get<HostPath>(result).path;
  };
  const struct {
    const char* path;
    const char* on_posix;
  } cases[] = {
      {"C:\\BBS\\DATA\\CON.DAT", "/c/BBS/DATA/CON.DAT"},
      {"DATA\\com\xFD .DAT", "/c/BBS/DATA/com\xFD .DAT"},
      {"C:\\BBS\\LPT1", "/c/BBS/LPT1"},
      {"C:\\AUX\\X.DAT", "Path not found"},
      {"C:\\BBS\\CONIN$\\..\\X", "Path not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message(on_windows, c.path), "Device unavailable") << c.path;
    EXPECT_EQ(message(resolver, c.path), c.on_posix) << c.path;
  }
  EXPECT_TRUE(std::get<HostPath>(on_windows.resolve("C:\\BBS\\NUL.DAT")).null_device);
  EXPECT_EQ(message(on_windows, "C:\\BBS\\CONSOLE.DAT"), "/c/BBS/CONSOLE.DAT");
}

}  // namespace
}  // namespace zephlist
