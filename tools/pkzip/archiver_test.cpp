/*
 * Exercises the archiver from its argument parser up to whole updates of an archive, and checks
 * the results by reading the archives back with libzip. The lower-level update tests go through
 * update(), which calls write_updated_archive on real files in a temporary directory and then puts
 * the result in place. The run tests call update_archive, mostly on a MemoryDrive, whose
 * constructor builds a starting archive with the same function. The fault tests first run an
 * update undisturbed to list its host calls, then repeat it on a fresh drive with one call
 * failing, and compare the drive with its state before the update or after the undisturbed one.
 */
#include "archiver.h"

#include <gtest/gtest.h>
#include <zip.h>


#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "support/zip_archive.h"
#include "support/fault_host_files.h"
#include "support/memory_host_files.h"
#include "support/recording_host_files.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using Action = ArchiverCommand::Action;
using Arguments = std::vector<std::string>;
using testing::FaultHostFiles;
using testing::MemoryHostFiles;
using testing::RecordingHostFiles;
using testing::TempDir;

TEST(ArchiverArguments, AcceptsTheAddAndCommentForms) {
  const std::pair<Arguments, ArchiverCommand> cases[] = {
      {{"C:\\F\\QCFILE.ZIP", "C:\\W\\FILE_ID.DIZ"}, {Action::add, "C:\\F\\QCFILE.ZIP", {"C:\\W\\FILE_ID.DIZ"}}},
      {{"-a", "Z.ZIP", "A", "B"}, {Action::add, "Z.ZIP", {"A", "B"}}},
      {{"-A", "Z.ZIP", "A"}, {Action::add, "Z.ZIP", {"A"}}},
      {{"-z", "Z.ZIP"}, {Action::set_comment, "Z.ZIP", {}}},
      {{"-Z", "-z", "Z.ZIP"}, {Action::set_comment, "Z.ZIP", {}}},
      // Options only come first; later arguments are files, whatever they hold.
      {{"Z.ZIP", "-x"}, {Action::add, "Z.ZIP", {"-x"}}},
      // Only the known words are options: anything else is the archive's name.
      {{"-X\\QCFILE.ZIP", "A"}, {Action::add, "-X\\QCFILE.ZIP", {"A"}}},
      {{"-a", "-", "-z"}, {Action::add, "-", {"-z"}}},
      {{"-z", "-az"}, {Action::set_comment, "-az", {}}},
  };
  for (const auto& [arguments, expected] : cases) {
    const auto parsed = parse_archiver_arguments(arguments);
    // The text after << is evaluated only when the assertion fails, so std::get<std::string> runs
    // only when the parser returned a message; on a parsed command it would throw.
    ASSERT_TRUE(std::holds_alternative<ArchiverCommand>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<ArchiverCommand>(parsed), expected) << arguments[0];
  }
}

TEST(ArchiverArguments, RefusesMixedOptionsAndIncompleteLines) {
  const std::pair<Arguments, std::string> cases[] = {
      {{"-a", "-z", "Z.ZIP"}, "-a and -z cannot be combined"},
      {{}, "no zipfile given"},
      {{"-a"}, "no zipfile given"},
      {{"Z.ZIP"}, "no files to add"},
      {{"-z", "Z.ZIP", "A"}, "-z takes no files"},
  };
  // One case has no arguments at all, so the expected message labels a failure here instead of
  // arguments[0].
  for (const auto& [arguments, message] : cases) {
    const auto parsed = parse_archiver_arguments(arguments);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << message;
    // Only the start of the message is compared, so the parser may add more text after it without
    // breaking the test.
    EXPECT_EQ(std::get<std::string>(parsed).substr(0, message.size()), message);
  }
}

// An 0x1A in first place gives an empty comment, and one after 65535 bytes changes nothing because
// the limit is reached first. A NUL is ordinary data, which is why that case uses the s suffix: a
// plain literal would end at the NUL.
TEST(ArchiverComment, EndsAtTheFirstEndOfFileMarkOrTheRecordsLimit) {
  using namespace std::string_literals;
  EXPECT_EQ(comment_from_input(""), "");
  EXPECT_EQ(comment_from_input("\x1A"), "");
  EXPECT_EQ(comment_from_input("\x1B[1;33m\xB0\xB1\xDB\r\n\0x\x1A tail\x1A"s), "\x1B[1;33m\xB0\xB1\xDB\r\n\0x"s);
  EXPECT_EQ(comment_from_input(std::string(70000, 'c')), std::string(65535, 'c'));
  EXPECT_EQ(comment_from_input(std::string(65535, 'c') + "\x1A"), std::string(65535, 'c'));
}

TEST(ArchiverEntryName, IsTheBaseNameInUpperCase) {
  EXPECT_EQ(entry_name("/srv/c/bbs/work/file_id.diz"), "FILE_ID.DIZ");
  EXPECT_EQ(entry_name("/QcFile.Dir"), "QCFILE.DIR");
  // Only ASCII letters are raised: the byte 0xE9 stays as it is, whatever character the code page
  // gives it.
  EXPECT_EQ(entry_name("/x/caf\xE9.txt"), "CAF\xE9.TXT");
  // A backslash ends a directory as a slash does, so Windows host paths give a base name too.
  EXPECT_EQ(entry_name("C:\\zephlist\\c\\FILES\\qcfile.dir"), "QCFILE.DIR");
}

// What a reader finds in an archive.
struct Entry {
  std::string data;
  // Kept so that a comparison of whole entries also fails when an entry was stored instead of
  // deflated.
  zip_uint16_t method = 0;
  std::time_t modified = 0;
  bool operator==(const Entry&) const = default;
};
// The names and the map are kept apart because the map holds one entry per name. Where an archive
// has two entries of the same name, the later overwrites the earlier in the map, and only the list
// of names shows both.
struct Contents {
  std::vector<std::string> names;  // in the archive's order
  std::map<std::string, Entry> entries;
  std::string comment;
};

// Opens with ZIP_CHECKCONS, so libzip's stricter consistency checks must pass too. An archive that
// does not open is reported as a test failure and gives empty contents, so the caller goes on to
// its own checks.
Contents read_archive(const std::string& path) {
  Contents contents;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
  if (archive == nullptr) {
    ADD_FAILURE() << path << " is not an archive";
    return contents;
  }
  int length = 0;
  // ZIP_FL_ENC_RAW returns the bytes as stored. Without it libzip may convert them to UTF-8, and
  // comments in code page 437 could not be compared byte for byte.
  const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
  // The length is passed on its own because a comment may hold NUL bytes.
  if (comment != nullptr) contents.comment.assign(comment, static_cast<std::size_t>(length));
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t status;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &status);
    Entry entry{std::string(status.size, '\0'), status.comp_method, status.mtime};
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    // The buffer already has the entry's uncompressed size, so one read has to fill it; a shorter
    // count fails the test.
    EXPECT_EQ(zip_fread(file, entry.data.data(), entry.data.size()), static_cast<zip_int64_t>(entry.data.size()));
    zip_fclose(file);
    contents.names.push_back(status.name);
    contents.entries[status.name] = entry;
  }
  // Closes the archive without writing anything, so reading back cannot alter the file under test.
  zip_discard(archive);
  return contents;
}

// A file for update() to add. The name serves both as the file's name below in/ and, unchanged, as
// the entry's name, since entry_name is not applied here; this lets a test put lower-case names
// into an archive.
struct Added {
  std::string name;
  std::string data;
  std::time_t modified = 0;
};

// Runs an update of dir/Q.ZIP the way the archiver does, with the times
// given: the new archive written aside, then put in place. The failure
// message, if any.
std::optional<std::string> update(const TempDir& dir, const std::vector<Added>& added,
                                  const std::optional<std::string>& comment = std::nullopt, unsigned threads = 2) {
  HostFiles& files = host_files();
  std::vector<NewEntry> entries;
  dir.make_directory("in");
  for (const Added& file : added) {
    dir.write_file("in/" + file.name, file.data);
    // The slash binds tighter than the plus, so the file's name is appended to the finished path
    // of in/.
    entries.push_back({file.name,
                       files.open(dir / "in/" + file.name, OpenMode::read_existing, LastLink::refuse).value(),
                       file.modified});
  }
  const HostHandle temporary = files.create_temporary(dir / "Q.ZIP").value();
  std::optional<std::string> message;
  {
    // When Q.ZIP cannot be opened, as before the first update, no old archive is passed and a new
    // one is written.
    const auto opened = files.open(dir / "Q.ZIP", OpenMode::read_existing, LastLink::refuse);
    message = write_updated_archive(files, opened.ok() ? std::optional(opened.value()) : std::nullopt, entries,
                                    comment, threads, temporary);
    // The old archive closed first: Windows replaces no file that is open.
    if (opened.ok()) files.close(opened.value());
  }
  // write_updated_archive leaves the handles of the added files open, so they are closed here
  // whether it succeeded or not.
  for (const NewEntry& entry : entries) files.close(entry.file);
  // Put in place only after a complete write, so a failed update leaves the old Q.ZIP untouched.
  // It works on the open handle and therefore has to come before the close.
  if (!message && files.put_in_place(temporary, dir / "Q.ZIP") != HostError::none) message = "not put in place";
  files.close(temporary);
  return message;
}

// For updates that must succeed: a message becomes a test failure, but the calling test carries
// on.
void updated(const TempDir& dir, const std::vector<Added>& added,
             const std::optional<std::string>& comment = std::nullopt, unsigned threads = 2) {
  if (auto message = update(dir, added, comment, threads)) ADD_FAILURE() << *message;
}

// An even number of seconds: the archive keeps DOS times.
constexpr std::time_t may_1996 = 831340800;

TEST(ArchiverUpdate, AddsDeflatedEntriesWithTheirOwnTimes) {
  TempDir dir;
  // Larger than the pieces the file is read and deflated in.
  std::string listing;
  // Lines are at most 23 bytes, so reaching 700000 bytes takes some 30000 of them and i * 7919
  // stays near 241 million, well within an int. The result spans six pieces of 131072 bytes.
  for (int i = 0; listing.size() < 700000; ++i)
    listing += "GAME" + std::to_string(i * 7919 % 100000) + ".ZIP  A game\r\n";
  updated(dir, {{"FILE_ID.DIZ", "desc\r\n", may_1996}, {"QCFILE.DIR", listing, may_1996 + 60}});
  const Contents contents = read_archive(dir / "Q.ZIP");
  EXPECT_EQ(contents.names, (std::vector<std::string>{"FILE_ID.DIZ", "QCFILE.DIR"}));
  EXPECT_EQ(contents.entries.at("FILE_ID.DIZ"), (Entry{"desc\r\n", ZIP_CM_DEFLATE, may_1996}));
  EXPECT_EQ(contents.entries.at("QCFILE.DIR"), (Entry{listing, ZIP_CM_DEFLATE, may_1996 + 60}));
  EXPECT_EQ(contents.comment, "");
  // Reading back alone would not show how well the pieces were deflated; the size limit of a third
  // of the listing does.
  EXPECT_LT(std::filesystem::file_size(dir / "Q.ZIP"), listing.size() / 3);
}

// A time past 2038, where a 32-bit time_t ends: the entry's DOS date says
// 2040 (local time: the first of July, whatever the time zone) and reads
// back as the same time.
TEST(ArchiverUpdate, KeepsATimePast2038) {
  constexpr std::time_t july_2040 = 2224756800;  // 2040-07-01 12:00:00 UTC
  static_assert(july_2040 > std::numeric_limits<std::int32_t>::max());
  TempDir dir;
  updated(dir, {{"FILE_ID.DIZ", "desc\r\n", july_2040}});
  EXPECT_EQ(read_archive(dir / "Q.ZIP").entries.at("FILE_ID.DIZ").modified, july_2040);
  const std::string archive = dir.read_file("Q.ZIP");
  // The archive is new, so it starts with the local header of its only entry, which keeps the DOS
  // date in bytes 12 and 13. The check keeps the indexing below in range.
  ASSERT_GT(archive.size(), 14u);
  // Little-endian, and cast to unsigned char first so that a byte of 0x80 or more is not
  // sign-extended. For the first of July 2040 the value is 60 << 9 | 7 << 5 | 1 = 0x78E1: the year
  // counted from 1980 in the top seven bits, then four bits of month and five of day.
  const unsigned date = static_cast<unsigned char>(archive[12]) | static_cast<unsigned char>(archive[13]) << 8;
  EXPECT_EQ(1980 + (date >> 9), 2040u);
  EXPECT_EQ((date >> 5) & 0xF, 7u);
}

TEST(ArchiverUpdate, FilesOfEveryLengthAroundThePiecesReadBack) {
  // Text that deflates the way a listing does, with matches across pieces.
  std::string text;
  // The text has to reach the longest length tested, 9 * 131072 + 5 = 1179653 bytes, or substr
  // would quietly return less than asked. The 64-bit counter keeps the products from overflowing.
  for (std::uint64_t i = 0; text.size() < 9 * deflate_piece_size + 5; ++i) {
    text += "FILE" + std::to_string(i * 7919 % 100000) + ".ZIP  " + std::to_string(i * 104729 % 9973) + "\r\n";
  }
  const std::size_t piece = deflate_piece_size;
  // The lengths fall just below, on and just above a piece's end, where an empty or one-byte last
  // piece could go wrong, and run over enough pieces to have two threads busy several times.
  for (const std::size_t length : {piece - 1, piece, piece + 1, 4 * piece, 4 * piece + 1, 8 * piece, 9 * piece + 5}) {
    SCOPED_TRACE(std::to_string(length));
    const std::string data = text.substr(0, length);
    // The same pieces whatever the number of threads: one processor deflates
    // them in order, several side by side, and the archives are the same
    // byte for byte.
    std::string archive;
    // One thread comes first and its archive becomes the reference for the others. Three is more
    // than the two the archiver uses at the most, and must give the same bytes as well.
    for (const unsigned threads : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      TempDir dir;
      updated(dir, {{"QCFILE.DIR", data, may_1996}}, std::nullopt, threads);
      EXPECT_EQ(read_archive(dir / "Q.ZIP").entries.at("QCFILE.DIR"), (Entry{data, ZIP_CM_DEFLATE, may_1996}));
      if (archive.empty()) archive = dir.read_file("Q.ZIP");
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both archives in full.
      EXPECT_TRUE(dir.read_file("Q.ZIP") == archive);
    }
  }
}

// An entry without data still has to be marked as deflated, not stored, and read back with size 0.
TEST(ArchiverUpdate, AddsAnEmptyFile) {
  TempDir dir;
  updated(dir, {{"EMPTY.TXT", "", may_1996}});
  EXPECT_EQ(read_archive(dir / "Q.ZIP").entries.at("EMPTY.TXT"), (Entry{"", ZIP_CM_DEFLATE, may_1996}));
}

TEST(ArchiverUpdate, ReplacesAnEntryOfTheSameNameInItsPlace) {
  TempDir dir;
  updated(dir, {{"file_id.diz", "old", may_1996}, {"QCFILE.DIR", "list", may_1996}});
  // Matches file_id.diz although the case differs; the entry keeps first place but takes the new
  // spelling. The time moves by two seconds because that is the smallest step a DOS time can hold.
  updated(dir, {{"FILE_ID.DIZ", "new", may_1996 + 2}});
  updated(dir, {{"QCFILE.DIR", "list 2", may_1996 + 4}});
  const Contents contents = read_archive(dir / "Q.ZIP");
  EXPECT_EQ(contents.names, (std::vector<std::string>{"FILE_ID.DIZ", "QCFILE.DIR"}));
  EXPECT_EQ(contents.entries.at("FILE_ID.DIZ"), (Entry{"new", ZIP_CM_DEFLATE, may_1996 + 2}));
  EXPECT_EQ(contents.entries.at("QCFILE.DIR"), (Entry{"list 2", ZIP_CM_DEFLATE, may_1996 + 4}));
}

// The new entry takes the place of the first match and the later matches go. With OLD.TXT,
// QCFILE.DIR, QCFILE.DIR, Qcfile.Dir the result is OLD.TXT, QCFILE.DIR.
TEST(ArchiverUpdate, ReplacesEveryEntryOfTheNameWithOne) {
  // Archives that another tool left with several entries of one DOS name.
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"QCFILE.DIR", "OLD.TXT", "qcfile.dir"}, {"QCFILE.DIR", "OLD.TXT"}},
      {{"qcfile.dir", "OLD.TXT", "QCFILE.DIR"}, {"QCFILE.DIR", "OLD.TXT"}},
      {{"OLD.TXT", "QCFILE.DIR", "QCFILE.DIR", "Qcfile.Dir"}, {"OLD.TXT", "QCFILE.DIR"}},
      {{"Qcfile.Dir"}, {"QCFILE.DIR"}},
  };
  for (const auto& [old_names, names] : cases) {
    SCOPED_TRACE(::testing::PrintToString(old_names));
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> old;
    for (const std::string& name : old_names) old.emplace_back(name, "old " + name);
    dir.write_file("Q.ZIP", testing::zip_archive(old));
    updated(dir, {{"QCFILE.DIR", "list", may_1996}});
    const Contents contents = read_archive(dir / "Q.ZIP");
    // The list of names is what proves that no duplicate is left, since the map would hide one.
    EXPECT_EQ(contents.names, names);
    EXPECT_EQ(contents.entries.at("QCFILE.DIR").data, "list");
  }
}

TEST(ArchiverUpdate, HoldsTimesToTheDatesAnEntryKeeps) {
  if (sizeof(std::time_t) < 8) GTEST_SKIP() << "time_t ends in 2038 here";
  // Converts a local date to seconds since 1970. The limits are defined in local time, so fixed
  // numbers would hold in one time zone only. A tm_isdst of -1 lets mktime find out whether summer
  // time applies.
  const auto local = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm date{};
    date.tm_year = year - 1900, date.tm_mon = month - 1, date.tm_mday = day;
    date.tm_hour = hour, date.tm_min = minute, date.tm_sec = second, date.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&date));
  };
  // Ends at second 58, not 59, because DOS times count in steps of two seconds.
  const std::int64_t last = local(2107, 12, 31, 23, 59, 58);
  const std::int64_t first = local(1980, 1, 1, 0, 0, 0);
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {may_1996, may_1996}, {first, first},
      {last, last},         {local(2110, 6, 1, 12, 0, 0), last},
      {99999999999, last},  {local(1975, 6, 15, 12, 0, 0), first},
      {-1, first},
  };
  // Both limits map to themselves, and times outside go to the nearer one: 99999999999, in the
  // year 5138, becomes the last, and -1, just before 1970, the first.
  for (const auto& [time, held] : cases) EXPECT_EQ(within_dos_dates(time), held) << time;
}

TEST(ArchiverUpdate, SetsACodePage437CommentByteForByteAndKeepsItOnLaterAdds) {
  using namespace std::string_literals;
  const std::string art = "\x1B[1;33m\xC9\xCD\xCD\xBB\x1B[0m\r\n\xBA \x80\xFF \xBA\r\n\0\x1B[2J"s;
  TempDir dir;
  updated(dir, {{"FILE_ID.DIZ", "d", may_1996}});
  updated(dir, {}, art);  // onto no comment: libzip sees nothing to change
  EXPECT_EQ(read_archive(dir / "Q.ZIP").comment, art);
  updated(dir, {}, "first comment");
  updated(dir, {}, art);  // over another comment
  const std::string bytes = dir.read_file("Q.ZIP");
  // Looks at the file itself, not through libzip: the comment has to be the archive's last bytes,
  // unconverted.
  EXPECT_EQ(bytes.substr(bytes.size() - art.size()), art);
  EXPECT_EQ(read_archive(dir / "Q.ZIP").comment, art);
  // No comment is given here, which keeps the old one. An empty comment, as in the last update of
  // this test, is a value and removes it.
  updated(dir, {{"QCFILE.DIR", "l", may_1996}});
  EXPECT_EQ(read_archive(dir / "Q.ZIP").comment, art);
  EXPECT_EQ(read_archive(dir / "Q.ZIP").names.size(), 2u);
  updated(dir, {}, "");
  EXPECT_EQ(read_archive(dir / "Q.ZIP").comment, "");
  EXPECT_EQ(read_archive(dir / "Q.ZIP").entries.at("QCFILE.DIR").data, "l");
}

TEST(ArchiverUpdate, CommentOnAnArchiveWithoutEntries) {
  TempDir dir;
  // The longest comment and the smallest archive together: the end record is 22 bytes, so the file
  // has to be exactly 22 + 65535 = 65557 bytes long.
  const std::string comment(longest_comment, '\xB1');
  dir.write_file("Q.ZIP", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  updated(dir, {}, comment);
  EXPECT_EQ(std::filesystem::file_size(dir / "Q.ZIP"), 22 + comment.size());
  const Contents contents = read_archive(dir / "Q.ZIP");
  EXPECT_TRUE(contents.names.empty());
  EXPECT_EQ(contents.comment, comment);
  updated(dir, {}, "x");  // libzip finds no entries left and removes the archive
  EXPECT_EQ(read_archive(dir / "Q.ZIP").comment, "x");
}

TEST(ArchiverUpdate, RefusesWhatIsNoArchiveAndLeavesIt) {
  TempDir dir;
  dir.write_file("Q.ZIP", "this is not an archive, just some text");
  EXPECT_EQ(update(dir, {{"A", "a", may_1996}}), "Not a zip archive");
  EXPECT_EQ(dir.read_file("Q.ZIP"), "this is not an archive, just some text");
  // The count of two also shows that the temporary file is gone after the failed update.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // Q.ZIP and in/
}

TEST(ArchiverEndRecord, TakesTheCommentOnlyIntoAPlainEndRecord) {
  const std::string plain = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  // The comment's length goes into the record's last two bytes, low byte first: 4 bytes of
  // signature, 16 zeros, 02 00, then "hi", 24 bytes in all.
  EXPECT_EQ(end_record_with_comment(plain, "hi"),
            std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x02\0hi", 4));
  EXPECT_EQ(end_record_with_comment("", "hi"), end_record_with_comment(plain, "hi"));
  // 300 is 0x12C and so is stored as 2C 01, which would show swapped bytes or a length cut to one
  // byte.
  EXPECT_EQ(end_record_with_comment(plain, std::string(300, 'c'))->substr(20, 2), std::string("\x2C\x01", 2));
  const std::string commented = plain.substr(0, 20) + std::string("\x01\0", 2);
  EXPECT_EQ(end_record_with_comment(commented, "again"), std::nullopt);  // it already has a comment
  EXPECT_EQ(end_record_with_comment("PK\x05\x06", "x"), std::nullopt);
  EXPECT_EQ(end_record_with_comment(std::string(22, 'x'), "x"), std::nullopt);
  // One byte more than the 16-bit length field can express has to be refused, not wrapped round to
  // 0.
  EXPECT_EQ(end_record_with_comment(plain, std::string(longest_comment + 1, 'x')), std::nullopt);
}

TEST(ArchiverComment, ReadingStopsAtTheMarkWithoutWaitingForTheEnd) {
  // The mark lies inside the second piece, so the comment has to be joined from two reads and cut
  // in the middle of the last one.
  const std::vector<std::string> pieces = {"line 1\r\n\x1B[0m", "\xDB\x1A after the mark"};
  std::size_t next = 0;
  const ReadInput input = [&](std::span<unsigned char> buffer) -> HostResult<std::size_t> {
    // The writer stays open: a further read would wait for ever.
    if (next == pieces.size()) {
      ADD_FAILURE() << "read on past the mark";
      return std::size_t{0};
    }
    // The whole piece is copied without regard to the buffer's size, so pieces must stay shorter
    // than the buffer read_comment passes in.
    const std::string& piece = pieces[next++];
    std::copy(piece.begin(), piece.end(), buffer.begin());
    return piece.size();
  };
  const auto comment = read_comment(input);
  ASSERT_TRUE(comment.ok());
  EXPECT_EQ(comment.value(), "line 1\r\n\x1B[0m\xDB");
  // An error from the input has to come back as that error, not as an empty comment, which would
  // erase the archive's old one.
  EXPECT_EQ(
      read_comment([](std::span<unsigned char>) -> HostResult<std::size_t> { return HostError::device_io; }).error(),
      HostError::device_io);
}

TEST(ArchiverComment, TheEndRecordSignatureIsNoComment) {
  using namespace std::string_literals;
  // All four bytes have to match, in this case and anywhere in the comment. The signatures of
  // local and central headers do not count.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"PK\x05\x06"s, true},
      {"art PK\x05\x06\0\0 more"s, true},
      {"PK\x05"s, false},
      {"PK\x03\x04 PK\x01\x02"s, false},
      {"pk\x05\x06"s, false},
  };
  for (const auto& [comment, misleads] : cases) EXPECT_EQ(comment_misleads_readers(comment), misleads) << comment;
}

// A drive in memory with an archive of two entries and a comment, and the
// files a run adds to it.
struct MemoryDrive {
  // Leaves an archive holding QCFILE.DIR and OLD.TXT with "old comment". It uses EXPECT because
  // the ASSERT macros return from the function, which a constructor does not allow.
  MemoryDrive() {
    disk.write_file("/c/WORK/FILE_ID.DIZ", "description\r\n");
    disk.write_file("/c/FILES/QCFILE.DIR", "FILE1.ZIP  A file\r\n");
    disk.write_file("/c/FILES/OLD.TXT", "old entry\r\n");
    EXPECT_EQ(update_archive(disk, adding({"/c/FILES/QCFILE.DIR", "/c/FILES/OLD.TXT"})), std::nullopt);
    EXPECT_EQ(update_archive(disk, commenting("old comment")), std::nullopt);
    // Changed after it was archived, so an update that adds it again must replace the entry with
    // different data; keeping the old entry would show.
    disk.write_file("/c/FILES/QCFILE.DIR", "FILE1.ZIP  A file\r\nFILE2.ZIP  Another\r\n");
  }
  // Builds an update that adds files and leaves the comment alone. Paths must start with "/c",
  // because the name for messages is made by replacing those two characters: /c/FILES/OLD.TXT
  // becomes C:\FILES\OLD.TXT.
  static ArchiveUpdate adding(const std::vector<std::string>& paths) {
    ArchiveUpdate update{{"C:\\FILES\\QCFILE.ZIP", "/c/FILES/QCFILE.ZIP"}, {}, std::nullopt, 2};
    for (const std::string& path : paths) {
      std::string name = "C:" + path.substr(2);
      std::replace(name.begin(), name.end(), '/', '\\');
      update.added.push_back({name, path});
    }
    return update;
  }
  // An update with nothing to add, so it only sets the comment and needs an archive that exists.
  static ArchiveUpdate commenting(std::string comment) {
    return {{"C:\\FILES\\QCFILE.ZIP", "/c/FILES/QCFILE.ZIP"}, {}, std::move(comment), 2};
  }
  MemoryHostFiles disk;
};

// What a reader finds in archive bytes.
Contents contents_of(const std::string& bytes) {
  TempDir dir;
  dir.write_file("A.ZIP", bytes);
  return read_archive(dir / "A.ZIP");
}

TEST(ArchiverRun, AddsAndCommentsThroughTheHostsFiles) {
  MemoryDrive drive;
  ASSERT_EQ(update_archive(drive.disk, MemoryDrive::adding({"/c/WORK/FILE_ID.DIZ", "/c/FILES/QCFILE.DIR"})),
            std::nullopt);
  EXPECT_EQ(update_archive(drive.disk, MemoryDrive::commenting("\x1B[1;33m\xC9\xCD\xBB\r\n")), std::nullopt);
  const Contents contents = contents_of(drive.disk.read_file("/c/FILES/QCFILE.ZIP"));
  // QCFILE.DIR is replaced where it was and FILE_ID.DIZ goes to the end, although it came first
  // among the files to add.
  EXPECT_EQ(contents.names, (std::vector<std::string>{"QCFILE.DIR", "OLD.TXT", "FILE_ID.DIZ"}));
  EXPECT_EQ(contents.entries.at("QCFILE.DIR").data, "FILE1.ZIP  A file\r\nFILE2.ZIP  Another\r\n");
  EXPECT_EQ(contents.comment, "\x1B[1;33m\xC9\xCD\xBB\r\n");
  EXPECT_EQ(drive.disk.open_handles(), 0u);
}

TEST(ArchiverRun, RefusesAndLeavesTheArchiveAsItWas) {
  using namespace std::string_literals;
  MemoryDrive drive;
  drive.disk.make_directory("/c/FILES/SUB");
  // One snapshot serves all the cases, since each has to leave the drive unchanged for the next.
  // It covers everything below /c, so a temporary file left behind would show as well.
  const auto before = drive.disk.files_below("/c");
  const std::pair<ArchiveUpdate, std::string> cases[] = {
      {MemoryDrive::commenting("ad PK\x05\x06\0\0\0\0"s),
       "C:\\FILES\\QCFILE.ZIP: the comment holds the end-of-archive signature PK\\5\\6, which makes common readers "
       "see an archive without entries; nothing changed"},
      {MemoryDrive::adding({"/c/WORK/FILE_ID.DIZ", "/c/WORK/MISSING.TXT"}), "C:\\WORK\\MISSING.TXT: Path not found"},
      {MemoryDrive::adding({"/c/FILES/SUB"}), "C:\\FILES\\SUB: Path/File access error"},
      {{{"C:\\FILES\\QCFILE.ZIP", "/c/FILES/QCFILE.ZIP"}, {{"NUL", "/dev/null"}}, {}, 1},
       "NUL: is not a regular file"},
      {{{"C:\\FILES\\NEW.ZIP", "/c/FILES/NEW.ZIP"}, {}, "comment", 1}, "C:\\FILES\\NEW.ZIP: Path not found"},
  };
  for (const auto& [update, message] : cases) {
    EXPECT_EQ(update_archive(drive.disk, update), message);
    EXPECT_EQ(drive.disk.files_below("/c"), before);
    // In the case with MISSING.TXT another file to add comes before it, so a handle opened before
    // the failure has to be closed too.
    EXPECT_EQ(drive.disk.open_handles(), 0u);
  }
}

TEST(ArchiverRun, NeverReadsThroughASymbolicLink) {
  TempDir dir;
  dir.make_directory("FILES");
  dir.write_file("secret.txt", "the root-only secret");
  dir.write_file("FILES/QCFILE.DIR", "listing");
  try {
    std::filesystem::create_symlink(dir / "secret.txt", dir / "FILES/FILE_ID.DIZ");
  } catch (const std::filesystem::filesystem_error&) {
    GTEST_SKIP() << "this host makes no symbolic links here";
  }
  const ArchiveUpdate::File archive{"C:\\FILES\\QCFILE.ZIP", dir / "FILES/QCFILE.ZIP"};
  // A plain file first, so that an archive exists whose bytes can be compared after the refused
  // update.
  EXPECT_EQ(update_archive(host_files(), {archive, {{"C:\\FILES\\QCFILE.DIR", dir / "FILES/QCFILE.DIR"}}, {}, 1}),
            std::nullopt);
  const std::string archived = dir.read_file("FILES/QCFILE.ZIP");
  EXPECT_EQ(update_archive(host_files(), {archive, {{"C:\\FILES\\FILE_ID.DIZ", dir / "FILES/FILE_ID.DIZ"}}, {}, 1}),
            "C:\\FILES\\FILE_ID.DIZ: is a symbolic link; not read");
  EXPECT_EQ(dir.read_file("FILES/QCFILE.ZIP"), archived);
  // Nor is an archive that is a link read or replaced.
  std::filesystem::create_symlink(dir / "secret.txt", dir / "FILES/LINK.ZIP");
  EXPECT_EQ(update_archive(host_files(), {{"C:\\FILES\\LINK.ZIP", dir / "FILES/LINK.ZIP"}, {}, "comment", 1}),
            "C:\\FILES\\LINK.ZIP: is a symbolic link; left as it is");
  // Setting a comment through the link would have changed the file it points to.
  EXPECT_EQ(dir.read_file("secret.txt"), "the root-only secret");
}

// Every host call of an update failing in turn with every host error (and a
// write falling short): the update either fails with a message and leaves
// the drive as it was, or, where the failure does not matter (closing a file
// only read), succeeds as without it. Never a handle left open.
TEST(ArchiverFaultInjection, EveryHostCallOfAnUpdateFailingWithEveryError) {
  constexpr HostError errors[] = {
      HostError::not_found,      HostError::path_not_found,     HostError::bad_name,
      HostError::access_denied,  HostError::link_refused,       HostError::sharing_violation,
      HostError::too_many_files, HostError::no_space,           HostError::not_ready,
      HostError::media_error,    HostError::device_unavailable, HostError::device_fault,
      HostError::device_io,      HostError::out_of_memory,      HostError::other,
  };
  const std::pair<const char*, ArchiveUpdate> scenarios[] = {
      {"add", MemoryDrive::adding({"/c/WORK/FILE_ID.DIZ", "/c/FILES/QCFILE.DIR"})},
      {"comment", MemoryDrive::commenting("new comment")},
      {"new archive",
       {{"C:\\FILES\\NEW.ZIP", "/c/FILES/NEW.ZIP"}, {{"C:\\WORK\\FILE_ID.DIZ", "/c/WORK/FILE_ID.DIZ"}}, {}, 2}},
  };
  int calls = 0;
  int points = 0;
  for (const auto& [scenario, update] : scenarios) {
    SCOPED_TRACE(scenario);
    std::vector<std::string> names;
    std::map<std::string, std::string> normal;
    {
      MemoryDrive drive;
      // Position 0 matches no call, as the calls count from 1, so this run passes undisturbed and
      // only records the names of its calls.
      FaultHostFiles counting(drive.disk, 0, HostError::none);
      ASSERT_EQ(update_archive(counting, update), std::nullopt);
      names = counting.calls();
      normal = drive.disk.files_below("/c");
    }
    calls += static_cast<int>(names.size());
    // The position found in the counted run is used again in a new one. That works only if an
    // update makes its host calls in the same order every time, even with two threads deflating.
    for (int at = 1; at <= static_cast<int>(names.size()); ++at) {
      const std::string& name = names[static_cast<std::size_t>(at - 1)];
      std::vector<HostError> failures(std::begin(errors), std::end(errors));
      // Fifteen errors are tried at an ordinary call and sixteen at a write, where none stands for
      // writing fewer bytes than asked without an error.
      if (name == "write_at") failures.push_back(HostError::none);  // a short write
      for (const HostError error : failures) {
        SCOPED_TRACE("call " + std::to_string(at) + " " + name + " failing with " +
                     std::to_string(static_cast<int>(error)));
        ++points;
        // A new drive for each failure, so that what one failed update leaves behind cannot affect
        // the next.
        MemoryDrive drive;
        const auto before = drive.disk.files_below("/c");
        RecordingHostFiles recording(drive.disk);
        FaultHostFiles fault(recording, at, error);
        const auto message = update_archive(fault, update);
        // Guards the test itself: if the chosen call was not reached, nothing failed and the
        // checks below would prove nothing.
        EXPECT_TRUE(fault.failed());
        EXPECT_EQ(drive.disk.open_handles(), 0u);
        EXPECT_EQ(recording.unclosed(), "");
        const auto after = drive.disk.files_below("/c");
        if (message) {
          EXPECT_FALSE(message->empty());
          if (error == HostError::out_of_memory) {
            EXPECT_TRUE(message->ends_with(": Out of memory")) << *message;
          }
          // Closing the new archive fails only once it is in place.
          EXPECT_TRUE(after == before || (name == "close" && after == normal)) << *message;
        } else {
          // A failing close of a file only read changes nothing; an archive
          // the host calls absent is made anew.
          const bool made_anew = name == "open" && at == 1 && error == HostError::not_found;
          EXPECT_TRUE(name == "close" || made_anew) << "the failure went unnoticed";
          if (!made_anew) {
            EXPECT_EQ(after, normal);
          }
        }
      }
    }
  }
  std::cout << "archiver fault injection: " << calls << " host calls, " << points << " fault points\n";
  ::testing::Test::RecordProperty("archiver_fault_points", points);
}

// Memory running out at each host call of an update that adds files. Every
// read and write of it is made from libzip's callbacks: there the lack must
// come back as libzip's error and the message "Out of memory", since an
// exception crossing libzip's C frames skips libzip's own cleanup (and,
// without unwind tables there, ends the program). Elsewhere it may reach the
// archiver's main as the exception. Either way the drive stays as it was and
// no handle is left open.
TEST(ArchiverFaultInjection, MemoryRunningOutAtEveryHostCallOfAnUpdate) {
  const ArchiveUpdate update = MemoryDrive::adding({"/c/WORK/FILE_ID.DIZ", "/c/FILES/QCFILE.DIR"});
  std::vector<std::string> names;
  {
    MemoryDrive drive;
    FaultHostFiles counting(drive.disk, 0, HostError::none);
    ASSERT_EQ(update_archive(counting, update), std::nullopt);
    names = counting.calls();
  }
  for (int at = 1; at <= static_cast<int>(names.size()); ++at) {
    // Throwing from a destructor would end the program instead of testing anything.
    const std::string& name = names[static_cast<std::size_t>(at - 1)];
    // Closing allocates nothing, and runs in destructors too.
    if (name == "close") continue;
    SCOPED_TRACE("memory running out at call " + std::to_string(at) + " " + name);
    MemoryDrive drive;
    const auto before = drive.disk.files_below("/c");
    // Injects no error of its own; the hook set below does the failing by throwing.
    FaultHostFiles fault(drive.disk, 0, HostError::none);
    bool ran_out = false;  // once: the hook runs before the call is counted
    fault.before_each_call = [&] {
      // Before call number `at`, at - 1 calls have been counted. The call that throws is not
      // counted, so the next one, perhaps a close in a destructor, would match again; ran_out
      // makes the hook throw only once.
      if (fault.operation_count() + 1 == at && !std::exchange(ran_out, true)) throw std::bad_alloc();
    };
    std::optional<std::string> message;
    try {
      message = update_archive(fault, update);
    } catch (const std::bad_alloc&) {
      // Reads and writes happen inside libzip's callbacks, so for them the exception must already
      // have been turned into an error. For other calls it may arrive here, and gets the same text
      // so that one check covers both ways.
      EXPECT_TRUE(name != "read_at" && name != "write_at") << "the exception crossed libzip";
      message = "C:\\FILES\\QCFILE.ZIP: Out of memory";
    }
    EXPECT_EQ(message, "C:\\FILES\\QCFILE.ZIP: Out of memory");
    EXPECT_EQ(drive.disk.files_below("/c"), before);
    EXPECT_EQ(drive.disk.open_handles(), 0u);
  }
}

}  // namespace
}  // namespace zephlist
