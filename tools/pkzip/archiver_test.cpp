#include "archiver.h"

#include <gtest/gtest.h>
#include <zip.h>


#include <filesystem>
#include <map>
#include <optional>

#include "support/temp_dir.h"

namespace zephlist {
namespace {

using Action = ArchiverCommand::Action;
using Arguments = std::vector<std::string>;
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
  for (const auto& [arguments, message] : cases) {
    const auto parsed = parse_archiver_arguments(arguments);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << message;
    EXPECT_EQ(std::get<std::string>(parsed).substr(0, message.size()), message);
  }
}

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
  EXPECT_EQ(entry_name("/x/caf\xE9.txt"), "CAF\xE9.TXT");
  EXPECT_EQ(entry_name("C:\\zephlist\\c\\FILES\\qcfile.dir"), "QCFILE.DIR");
}

// What a reader finds in an archive.
struct Entry {
  std::string data;
  zip_uint16_t method = 0;
  std::time_t modified = 0;
  bool operator==(const Entry&) const = default;
};
struct Contents {
  std::vector<std::string> names;  // in the archive's order
  std::map<std::string, Entry> entries;
  std::string comment;
};

Contents read_archive(const std::string& path) {
  Contents contents;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
  if (archive == nullptr) {
    ADD_FAILURE() << path << " is not an archive";
    return contents;
  }
  int length = 0;
  const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
  if (comment != nullptr) contents.comment.assign(comment, static_cast<std::size_t>(length));
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t status;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &status);
    Entry entry{std::string(status.size, '\0'), status.comp_method, status.mtime};
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(file, entry.data.data(), entry.data.size()), static_cast<zip_int64_t>(entry.data.size()));
    zip_fclose(file);
    contents.names.push_back(status.name);
    contents.entries[status.name] = entry;
  }
  zip_discard(archive);
  return contents;
}

struct Added {
  std::string name;
  std::string data;
  std::time_t modified = 0;
};

// Runs an update of dir/Q.ZIP the way the archiver does: the new archive
// written aside, then put in place. The failure message, if any.
std::optional<std::string> update(const TempDir& dir, const std::vector<Added>& added,
                                  const std::optional<std::string>& comment = std::nullopt, unsigned threads = 2) {
  std::vector<NewEntry> entries;
  dir.make_directory("in");
  for (const Added& file : added) {
    dir.write_file("in/" + file.name, file.data);
    auto input = open_input(dir / "in/" + file.name);
    entries.push_back({file.name, std::get<HostFile>(std::move(input)), file.modified});
  }
  auto location = std::get<ArchiveLocation>(ArchiveLocation::open(dir / "Q.ZIP"));
  auto temporary = std::get<TemporaryFile>(location.create_temporary(std::nullopt));
  {
    auto opened = location.open_archive();
    HostFile* old = std::get_if<HostFile>(&opened);
    if (auto message = write_updated_archive(old, entries, comment, threads, temporary.file())) return message;
  }
  // The old archive closed first: Windows replaces no file that is open.
  if (auto fault = location.put_in_place(temporary)) return fault->text;
  return std::nullopt;
}

void updated(const TempDir& dir, const std::vector<Added>& added, const std::optional<std::string>& comment = std::nullopt,
             unsigned threads = 2) {
  if (auto message = update(dir, added, comment, threads)) ADD_FAILURE() << *message;
}

// An even number of seconds: the archive keeps DOS times.
constexpr std::time_t may_1996 = 831340800;

TEST(ArchiverUpdate, AddsDeflatedEntriesWithTheirOwnTimes) {
  TempDir dir;
  // Larger than the pieces the file is read and deflated in.
  std::string listing;
  for (int i = 0; listing.size() < 700000; ++i) listing += "GAME" + std::to_string(i * 7919 % 100000) + ".ZIP  A game\r\n";
  updated(dir, {{"FILE_ID.DIZ", "desc\r\n", may_1996}, {"QCFILE.DIR", listing, may_1996 + 60}});
  const Contents contents = read_archive(dir / "Q.ZIP");
  EXPECT_EQ(contents.names, (std::vector<std::string>{"FILE_ID.DIZ", "QCFILE.DIR"}));
  EXPECT_EQ(contents.entries.at("FILE_ID.DIZ"), (Entry{"desc\r\n", ZIP_CM_DEFLATE, may_1996}));
  EXPECT_EQ(contents.entries.at("QCFILE.DIR"), (Entry{listing, ZIP_CM_DEFLATE, may_1996 + 60}));
  EXPECT_EQ(contents.comment, "");
  EXPECT_LT(std::filesystem::file_size(dir / "Q.ZIP"), listing.size() / 3);
}

TEST(ArchiverUpdate, FilesOfEveryLengthAroundThePiecesReadBack) {
  // Text that deflates the way a listing does, with matches across pieces.
  std::string text;
  for (std::uint64_t i = 0; text.size() < 9 * deflate_piece_size + 5; ++i) {
    text += "FILE" + std::to_string(i * 7919 % 100000) + ".ZIP  " + std::to_string(i * 104729 % 9973) + "\r\n";
  }
  const std::size_t piece = deflate_piece_size;
  for (const std::size_t length : {piece - 1, piece, piece + 1, 4 * piece, 4 * piece + 1, 8 * piece, 9 * piece + 5}) {
    SCOPED_TRACE(std::to_string(length));
    const std::string data = text.substr(0, length);
    // The same pieces whatever the number of threads: one processor deflates
    // them in order, several side by side, and the archives are the same
    // byte for byte.
    std::string archive;
    for (const unsigned threads : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      TempDir dir;
      updated(dir, {{"QCFILE.DIR", data, may_1996}}, std::nullopt, threads);
      EXPECT_EQ(read_archive(dir / "Q.ZIP").entries.at("QCFILE.DIR"), (Entry{data, ZIP_CM_DEFLATE, may_1996}));
      if (archive.empty()) archive = dir.read_file("Q.ZIP");
      EXPECT_TRUE(dir.read_file("Q.ZIP") == archive);
    }
  }
}

TEST(ArchiverUpdate, AddsAnEmptyFile) {
  TempDir dir;
  updated(dir, {{"EMPTY.TXT", "", may_1996}});
  EXPECT_EQ(read_archive(dir / "Q.ZIP").entries.at("EMPTY.TXT"), (Entry{"", ZIP_CM_DEFLATE, may_1996}));
}

TEST(ArchiverUpdate, ReplacesAnEntryOfTheSameNameInItsPlace) {
  TempDir dir;
  updated(dir, {{"file_id.diz", "old", may_1996}, {"QCFILE.DIR", "list", may_1996}});
  updated(dir, {{"FILE_ID.DIZ", "new", may_1996 + 2}});
  updated(dir, {{"QCFILE.DIR", "list 2", may_1996 + 4}});
  const Contents contents = read_archive(dir / "Q.ZIP");
  EXPECT_EQ(contents.names, (std::vector<std::string>{"FILE_ID.DIZ", "QCFILE.DIR"}));
  EXPECT_EQ(contents.entries.at("FILE_ID.DIZ"), (Entry{"new", ZIP_CM_DEFLATE, may_1996 + 2}));
  EXPECT_EQ(contents.entries.at("QCFILE.DIR"), (Entry{"list 2", ZIP_CM_DEFLATE, may_1996 + 4}));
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
  EXPECT_EQ(bytes.substr(bytes.size() - art.size()), art);
  EXPECT_EQ(read_archive(dir / "Q.ZIP").comment, art);
  updated(dir, {{"QCFILE.DIR", "l", may_1996}});
  EXPECT_EQ(read_archive(dir / "Q.ZIP").comment, art);
  EXPECT_EQ(read_archive(dir / "Q.ZIP").names.size(), 2u);
  updated(dir, {}, "");
  EXPECT_EQ(read_archive(dir / "Q.ZIP").comment, "");
  EXPECT_EQ(read_archive(dir / "Q.ZIP").entries.at("QCFILE.DIR").data, "l");
}

TEST(ArchiverUpdate, CommentOnAnArchiveWithoutEntries) {
  TempDir dir;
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // Q.ZIP and in/
}

TEST(ArchiverEndRecord, TakesTheCommentOnlyIntoAPlainEndRecord) {
  const std::string plain = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  EXPECT_EQ(end_record_with_comment(plain, "hi"), std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x02\0hi", 4));
  EXPECT_EQ(end_record_with_comment("", "hi"), end_record_with_comment(plain, "hi"));
  EXPECT_EQ(end_record_with_comment(plain, std::string(300, 'c'))->substr(20, 2), std::string("\x2C\x01", 2));
  const std::string commented = plain.substr(0, 20) + std::string("\x01\0", 2);
  EXPECT_EQ(end_record_with_comment(commented, "again"), std::nullopt);  // it already has a comment
  EXPECT_EQ(end_record_with_comment("PK\x05\x06", "x"), std::nullopt);
  EXPECT_EQ(end_record_with_comment(std::string(22, 'x'), "x"), std::nullopt);
  EXPECT_EQ(end_record_with_comment(plain, std::string(longest_comment + 1, 'x')), std::nullopt);
}

}  // namespace
}  // namespace zephlist
