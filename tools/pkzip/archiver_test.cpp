#include "archiver.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <map>

namespace zephlist {
namespace {

using Action = ArchiverCommand::Action;
using Arguments = std::vector<std::string>;

TEST(ArchiverArguments, AcceptsTheAddAndCommentForms) {
  const std::pair<Arguments, ArchiverCommand> cases[] = {
      {{"C:\\F\\QCFILE.ZIP", "C:\\W\\FILE_ID.DIZ"}, {Action::add, "C:\\F\\QCFILE.ZIP", {"C:\\W\\FILE_ID.DIZ"}}},
      {{"-a", "Z.ZIP", "A", "B"}, {Action::add, "Z.ZIP", {"A", "B"}}},
      {{"-A", "Z.ZIP", "A"}, {Action::add, "Z.ZIP", {"A"}}},
      {{"-z", "Z.ZIP"}, {Action::set_comment, "Z.ZIP", {}}},
      {{"-Z", "-z", "Z.ZIP"}, {Action::set_comment, "Z.ZIP", {}}},
      // Options only come first; later arguments are files, whatever they hold.
      {{"Z.ZIP", "-x"}, {Action::add, "Z.ZIP", {"-x"}}},
  };
  for (const auto& [arguments, expected] : cases) {
    const auto parsed = parse_archiver_arguments(arguments);
    ASSERT_TRUE(std::holds_alternative<ArchiverCommand>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<ArchiverCommand>(parsed), expected) << arguments[0];
  }
}

TEST(ArchiverArguments, RefusesOtherOptionsAndIncompleteLines) {
  const std::pair<Arguments, std::string> cases[] = {
      {{"-x", "Z.ZIP", "A"}, "unknown option -x"},
      {{"-", "Z.ZIP", "A"}, "unknown option -"},
      {{"-az", "Z.ZIP", "A"}, "unknown option -az"},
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

TEST(ArchiverComment, ReadsAPipeUpToTheMark) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string input = "line 1\r\n\x1B[0m\xDB\x1A after the mark";
  ASSERT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // The writer stays open: reading must stop at the mark, not wait for the end.
  const auto comment = read_comment(ends[0]);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_TRUE(std::holds_alternative<std::string>(comment));
  EXPECT_EQ(std::get<std::string>(comment), "line 1\r\n\x1B[0m\xDB");
}

TEST(ArchiverEntryName, IsTheBaseNameInUpperCase) {
  EXPECT_EQ(entry_name("/srv/c/bbs/work/file_id.diz"), "FILE_ID.DIZ");
  EXPECT_EQ(entry_name("/QcFile.Dir"), "QCFILE.DIR");
  EXPECT_EQ(entry_name("/x/caf\xE9.txt"), "CAF\xE9.TXT");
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

Contents read_archive(const std::string& bytes) {
  Contents contents;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(source);
    ADD_FAILURE() << "not an archive";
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
    zip_fread(file, entry.data.data(), entry.data.size());
    zip_fclose(file);
    contents.names.push_back(status.name);
    contents.entries[status.name] = entry;
  }
  zip_discard(archive);
  return contents;
}

std::string updated(const std::string& archive, const std::vector<NewEntry>& entries,
                    const std::optional<std::string>& comment = std::nullopt) {
  auto result = updated_archive(archive, entries, comment);
  if (auto* failure = std::get_if<UpdateFailure>(&result)) {
    ADD_FAILURE() << failure->message;
    return {};
  }
  return std::get<std::string>(result);
}

// An even number of seconds: the archive keeps DOS times.
constexpr std::time_t may_1996 = 831340800;

TEST(ArchiverUpdate, AddsDeflatedEntriesWithTheirOwnTimes) {
  const std::string listing(5000, 'L');
  const std::string archive = updated("", {{"FILE_ID.DIZ", "desc\r\n", may_1996}, {"QCFILE.DIR", listing, may_1996 + 60}});
  const Contents contents = read_archive(archive);
  EXPECT_EQ(contents.names, (std::vector<std::string>{"FILE_ID.DIZ", "QCFILE.DIR"}));
  EXPECT_EQ(contents.entries.at("FILE_ID.DIZ"), (Entry{"desc\r\n", ZIP_CM_DEFLATE, may_1996}));
  EXPECT_EQ(contents.entries.at("QCFILE.DIR"), (Entry{listing, ZIP_CM_DEFLATE, may_1996 + 60}));
  EXPECT_EQ(contents.comment, "");
}

TEST(ArchiverUpdate, ReplacesAnEntryOfTheSameNameInItsPlace) {
  std::string archive = updated("", {{"file_id.diz", "old", may_1996}, {"QCFILE.DIR", "list", may_1996}});
  archive = updated(archive, {{"FILE_ID.DIZ", "new", may_1996 + 2}});
  archive = updated(archive, {{"QCFILE.DIR", "list 2", may_1996 + 4}});
  const Contents contents = read_archive(archive);
  EXPECT_EQ(contents.names, (std::vector<std::string>{"FILE_ID.DIZ", "QCFILE.DIR"}));
  EXPECT_EQ(contents.entries.at("FILE_ID.DIZ").data, "new");
  EXPECT_EQ(contents.entries.at("QCFILE.DIR"), (Entry{"list 2", ZIP_CM_DEFLATE, may_1996 + 4}));
}

TEST(ArchiverUpdate, SetsACodePage437CommentByteForByteAndKeepsItOnLaterAdds) {
  using namespace std::string_literals;
  const std::string art = "\x1B[1;33m\xC9\xCD\xCD\xBB\x1B[0m\r\n\xBA \x80\xFF \xBA\r\n\0\x1B[2J"s;
  std::string archive = updated("", {{"FILE_ID.DIZ", "d", may_1996}});
  archive = updated(archive, {}, "first comment");
  archive = updated(archive, {}, art);
  EXPECT_EQ(archive.substr(archive.size() - art.size()), art);
  EXPECT_EQ(read_archive(archive).comment, art);
  archive = updated(archive, {{"QCFILE.DIR", "l", may_1996}});
  EXPECT_EQ(read_archive(archive).comment, art);
  EXPECT_EQ(read_archive(archive).names.size(), 2u);
  archive = updated(archive, {}, "");
  EXPECT_EQ(read_archive(archive).comment, "");
  EXPECT_EQ(read_archive(archive).names.size(), 2u);
}

TEST(ArchiverUpdate, CommentOnAnArchiveWithoutEntries) {
  const std::string comment(longest_comment, '\xB1');
  const std::string archive = updated("", {}, comment);
  EXPECT_EQ(archive.size(), 22 + comment.size());
  const Contents contents = read_archive(archive);
  EXPECT_TRUE(contents.names.empty());
  EXPECT_EQ(contents.comment, comment);
  EXPECT_EQ(read_archive(updated(archive, {}, "x")).comment, "x");
}

TEST(ArchiverUpdate, RefusesWhatIsNoArchive) {
  const auto result = updated_archive("this is not an archive, just some text", {{"A", "a", may_1996}}, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<UpdateFailure>(result));
  EXPECT_EQ(std::get<UpdateFailure>(result).message, "Not a zip archive");
}

TEST(ArchiverEndRecord, TakesTheCommentOnlyIntoAPlainEndRecord) {
  std::string plain = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  ASSERT_TRUE(append_end_record_comment(plain, "hi"));
  EXPECT_EQ(plain, std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x02\0hi", 4));
  std::string commented = plain;
  EXPECT_FALSE(append_end_record_comment(commented, "again"));  // it already has a comment
  std::string short_one = "PK\x05\x06";
  EXPECT_FALSE(append_end_record_comment(short_one, "x"));
  std::string empty;
  EXPECT_FALSE(append_end_record_comment(empty, std::string(longest_comment + 1, 'x')));
}

}  // namespace
}  // namespace zephlist
