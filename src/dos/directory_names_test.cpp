#include "dos/directory_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dos/ascii_case.h"

#include "support/fault_host_files.h"
#include "support/memory_host_files.h"

namespace zephlist {
namespace {

using testing::FaultHostFiles;
using testing::MemoryHostFiles;

constexpr std::int64_t millisecond = 1'000'000;

// An in-memory disk whose clock moves only when a test moves it, so that
// changes made at one clock reading share their stamp, as they do within a
// tick of a coarse file system.
class DirectoryNamesTest : public ::testing::Test {
 protected:
  DirectoryNamesTest() { disk.make_directory("/d"); }

  // The spelling found for a name in /d.
  std::string found(const std::string& name) {
    auto entry = names.find("/d", name);
    if (const FailureKind* kind = std::get_if<FailureKind>(&entry)) return std::string(failure_message(*kind));
    return std::get<DirectoryNames::Entry>(entry).name;
  }
  long listings() const {
    return std::count(counted.calls().begin(), counted.calls().end(), std::string("list_directory"));
  }
  // The program's own creation of a file it found absent.
  void create(const std::string& name) {
    ASSERT_EQ(found(name), name);
    const auto handle = disk.open("/d/" + name, OpenMode::create_new, LastLink::follow);
    ASSERT_TRUE(handle.ok());
    disk.close(handle.value());
    EXPECT_EQ(names.created("/d", name), std::nullopt);
  }

  MemoryHostFiles disk;
  FaultHostFiles counted{disk, 0, HostError::none};
  DirectoryNames names{counted, HostSyntax::posix};
};

TEST_F(DirectoryNamesTest, ExactSpellingElseFirstInByteOrder) {
  for (const char* name : {"area.dat", "Area.dat", "AREA.DAT", "other.dat"})
    disk.write_file(std::string("/d/") + name, "");
  EXPECT_EQ(found("Area.dat"), "Area.dat");
  EXPECT_EQ(found("area.DAT"), "AREA.DAT");
  EXPECT_EQ(found("OTHER.DAT"), "other.dat");
  EXPECT_EQ(found("NONE.DAT"), "NONE.DAT");
  // DOS's fold: the accented pair 0x82/0x90 folds, Greek 0xE5/0xE4 does not.
  disk.write_file("/d/\x90T\x90.DAT", "");
  disk.write_file("/d/\xE4X.DAT", "");
  EXPECT_EQ(found("\x82t\x82.dat"), "\x90T\x90.DAT");
  EXPECT_EQ(found("\xE5X.DAT"), "\xE5X.DAT");
}

TEST_F(DirectoryNamesTest, ASettledDirectoryIsListedOnceUntilItChanges) {
  for (int i = 0; i < 100; ++i) disk.write_file("/d/area" + std::to_string(i) + ".dat", "");
  disk.advance_clock(stamp_tick);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(found("AREA" + std::to_string(i) + ".DAT"), "area" + std::to_string(i) + ".dat");
  EXPECT_EQ(found("MISSING.DAT"), "MISSING.DAT");
  EXPECT_EQ(listings(), 1);

  // A change a moment later carries a new stamp and is seen at once.
  disk.advance_clock(1);
  disk.write_file("/d/new.dat", "");
  EXPECT_EQ(found("NEW.DAT"), "new.dat");
  EXPECT_EQ(listings(), 2);
  disk.advance_clock(stamp_tick);
  EXPECT_EQ(found("AREA1.DAT"), "area1.dat");
  EXPECT_EQ(found("AREA3.DAT"), "area3.dat");
  EXPECT_EQ(listings(), 3);
  ASSERT_EQ(disk.remove("/d/area2.dat"), HostError::none);
  EXPECT_EQ(found("AREA2.DAT"), "AREA2.DAT");
}

TEST_F(DirectoryNamesTest, AChangeWithinTheTickOfTheListingIsStillSeen) {
  disk.write_file("/d/a.dat", "");
  EXPECT_EQ(found("A.DAT"), "a.dat");
  // Same clock reading, same stamp: only listing again can show it.
  disk.write_file("/d/b.dat", "");
  EXPECT_EQ(found("B.DAT"), "b.dat");
  disk.advance_clock(stamp_tick - 1);
  disk.write_file("/d/c.dat", "");
  EXPECT_EQ(found("C.DAT"), "c.dat");
  EXPECT_EQ(listings(), 3);

  // A whole tick after the last change the listing is trusted.
  disk.advance_clock(stamp_tick);
  EXPECT_EQ(found("A.DAT"), "a.dat");
  EXPECT_EQ(found("B.DAT"), "b.dat");
  EXPECT_EQ(found("C.DAT"), "c.dat");
  EXPECT_EQ(listings(), 4);
}

TEST_F(DirectoryNamesTest, OwnCreationsAreTakenWithoutListingForATick) {
  disk.write_file("/d/old.dat", "");
  disk.advance_clock(stamp_tick);
  for (int i = 0; i < 50; ++i) {
    create("NEW" + std::to_string(i) + ".DAT");
    disk.advance_clock(millisecond);
  }
  EXPECT_EQ(listings(), 1);
  EXPECT_EQ(found("new7.dat"), "NEW7.DAT");
  EXPECT_EQ(found("OLD.DAT"), "old.dat");

  // Another program's file with a stamp of its own shows at once.
  disk.advance_clock(1);
  disk.write_file("/d/theirs.dat", "");
  EXPECT_EQ(found("THEIRS.DAT"), "theirs.dat");
  EXPECT_EQ(listings(), 2);

  // One made at the same clock reading as the program's own creation shows
  // a tick after the listing at the latest.
  create("MINE.DAT");
  disk.write_file("/d/same.dat", "");
  EXPECT_EQ(found("SAME.DAT"), "SAME.DAT");
  disk.advance_clock(stamp_tick);
  EXPECT_EQ(found("SAME.DAT"), "same.dat");
  EXPECT_EQ(found("mine.dat"), "MINE.DAT");
}

TEST_F(DirectoryNamesTest, OtherProgramsChangesAreAlwaysSeen) {
  // Names that differ only in case, added and removed at random moments,
  // some at the same clock reading as the listing before.
  const std::vector<std::string> spellings = {"a.dat", "A.dat", "A.DAT", "b.dat", "B.DAT", "c.DAT"};
  const std::int64_t steps[] = {0, 0, 1, millisecond, stamp_tick - 1, stamp_tick, 3 * stamp_tick};
  std::uint32_t random = 1994;
  auto next = [&](std::size_t bound) {
    random = random * 1664525 + 1013904223;
    return (random >> 8) % bound;
  };
  int from_index = 0;  // lookups the exact spelling does not answer
  for (int step = 0; step < 5000; ++step) {
    disk.advance_clock(steps[next(std::size(steps))]);
    const std::string& spelling = spellings[next(spellings.size())];
    const std::string path = "/d/" + spelling;
    if (next(3) == 0) {
      if (disk.exists(path)) {
        disk.remove(path);
      } else {
        disk.write_file(path, "");
      }
    }
    const std::string name = ascii_upper(spellings[next(spellings.size())]);
    if (!disk.exists("/d/" + name)) ++from_index;
    const auto listed = disk.list_directory("/d").value();
    const std::string* expected = matching_entry(listed, name, HostSyntax::posix);
    ASSERT_EQ(found(name), expected != nullptr ? *expected : name) << "step " << step;
  }
  // The index served some of them without listing the directory again.
  EXPECT_LT(listings(), from_index);
}

// The one rule by which a DOS name finds its entry, which the bundled
// interpreter's PATH search follows too: names compare in DOS's spelling.
TEST(MatchingEntry, ComparesDosSpellings) {
  const auto match = [](std::vector<std::string> names, std::string_view dos_name, HostSyntax syntax) {
    const std::string* entry = matching_entry(names, dos_name, syntax);
    return entry != nullptr ? *entry : std::string("(none)");
  };
  const std::vector<std::string> utf8_names = {"CAFE.EXE", "Caf\xC3\xA9.exe", "M\xC3\xBCller.exe", "\xE2\x82\xAC.exe"};
  const struct {
    std::string_view dos_name;
    HostSyntax syntax;
    std::string expected;
  } cases[] = {
      // Code page 437 on Windows: 0x82 is U+00E9, 0x81 U+00FC.
      {"CAF\x82.EXE", HostSyntax::windows, "Caf\xC3\xA9.exe"},
      {"m\x81LLER.EXE", HostSyntax::windows, "M\xC3\xBCller.exe"},
      {"M\x9ALLER.EXE", HostSyntax::windows, "M\xC3\xBCller.exe"},  // U+00DC folds with U+00FC
      {"cafe.exe", HostSyntax::windows, "CAFE.EXE"},
      {"\xEE.EXE", HostSyntax::windows, "(none)"},  // the euro sign has no DOS spelling
      // On POSIX a name is its bytes, so the code page 437 byte is no UTF-8 letter.
      {"CAF\x82.EXE", HostSyntax::posix, "(none)"},
      {"caf\xC3\xA9.EXE", HostSyntax::posix, "Caf\xC3\xA9.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match(utf8_names, c.dos_name, c.syntax), c.expected) << ::testing::PrintToString(c.dos_name);
  }
  // The exact spelling wins over an earlier entry, then the first in byte order.
  EXPECT_EQ(match({"ZIP.EXE", "Zip.exe", "zip.exe"}, "zip.exe", HostSyntax::posix), "zip.exe");
  EXPECT_EQ(match({"ZIP.EXE", "Zip.exe", "zip.exe"}, "Zip.EXE", HostSyntax::posix), "ZIP.EXE");
  const std::vector<std::string> listed = {"ZIP.EXE", "Zip.exe", "zip.exe"};
  const std::string* program = matching_entry(listed, "zip.exe", HostSyntax::posix,
                                              [](const std::string& entry) { return entry != "zip.exe"; });
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(*program, "ZIP.EXE") << "an entry not taken does not count";
}

TEST(DirectoryNames, HostErrorsAreTheFailuresTheyStandFor) {
  MemoryHostFiles disk;
  disk.write_file("/d/a.dat", "");
  for (const HostError error : {HostError::device_io, HostError::access_denied, HostError::media_error}) {
    for (const char* call : {"status", "list_directory"}) {
      for (int occurrence : {1, 2}) {
        FaultHostFiles dry(disk, 0, HostError::none);
        DirectoryNames(dry, HostSyntax::posix).find("/d", "A.DAT");
        const int at = dry.call_number(call, occurrence);
        if (at == 0) continue;
        FaultHostFiles failing(disk, at, error);
        auto entry = DirectoryNames(failing, HostSyntax::posix).find("/d", "A.DAT");
        ASSERT_TRUE(std::holds_alternative<FailureKind>(entry)) << call << occurrence;
        EXPECT_EQ(std::get<FailureKind>(entry), failure_from_host_error(error, Operation::open)) << call << occurrence;
      }
    }
  }
}

}  // namespace
}  // namespace zephlist
