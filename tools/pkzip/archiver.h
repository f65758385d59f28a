#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dos/archive_comment.h"
#include "host/files.h"

namespace zephlist {

// What the bundled archiver was asked to do: "[-a] zipfile file..." adds
// files, "-z zipfile" sets the archive comment from standard input.
struct ArchiverCommand {
  enum class Action { add, set_comment };
  Action action = Action::add;
  std::string archive;             // a DOS path
  std::vector<std::string> files;  // DOS paths; only when adding

  bool operator==(const ArchiverCommand&) const = default;
};

// The exit status for a command line the archiver refuses.
constexpr int status_bad_command_line = 16;

// Reads the arguments that follow the program name. Options come before the
// archive and are -a and -z in either case. A refused command line gives the
// message to show.
std::variant<ArchiverCommand, std::string> parse_archiver_arguments(const std::vector<std::string>& arguments);

// Reads the next bytes of an input as they come; 0 at its end.
using ReadInput = std::function<HostResult<std::size_t>(std::span<unsigned char>)>;

// Reads input until its end, its first 0x1A or longest_comment bytes, and
// returns the comment, or the host's error.
HostResult<std::string> read_comment(const ReadInput& input);

// Whether a comment holds the bytes that mark the end record: readers that
// look for the record from the end would take the comment for it and see an
// archive without entries.
bool comment_misleads_readers(std::string_view comment);

// A file's time (seconds since 1970) as an entry's: held to the dates an
// entry can keep, 1980-01-01 to 2107-12-31 in local time, where libzip
// would wrap a later year round.
std::time_t within_dos_dates(std::int64_t seconds);

// The entry name of a file: its base name with ASCII letters in upper case.
std::string entry_name(std::string_view host_path);

// A file to add, open for reading.
struct NewEntry {
  std::string name;
  HostHandle file{};
  std::time_t modified = 0;
};

// New entries are deflated in pieces of this many bytes, several at once.
constexpr std::size_t deflate_piece_size = std::size_t{1} << 17;

// Writes into out the archive old (none for a new archive) with the entries
// added, each deflated from its file and stamped with its own time, an entry
// of the same name (in any case) replaced in its place; and with the comment
// set when one is given, byte for byte. Entries kept from the old archive are
// copied as they are. Up to `threads` pieces are deflated at once (two at the
// most); the archive's bytes are the same for any number. The result is the
// message telling why the archive could not be written, if it could not.
// The files are read and written through `files`; out is open for reading
// and writing.
std::optional<std::string> write_updated_archive(HostFiles& files, std::optional<HostHandle> old,
                                                 std::vector<NewEntry>& entries,
                                                 const std::optional<std::string>& comment, unsigned threads,
                                                 HostHandle out);

// One run's update of an archive, its paths resolved on the host; the names
// as the command line gave them serve the messages.
struct ArchiveUpdate {
  struct File {
    std::string name;
    std::string host_path;
  };
  File archive;
  std::vector<File> added;             // adds these when not empty
  std::optional<std::string> comment;  // sets it when given
  unsigned threads = 1;
};

// Makes the update: opens the archive (none yet is a new one, unless only
// the comment is to be set) and each file to add, none of them through a
// symbolic link in its last component and each a regular file as opened;
// writes the new archive aside and puts it in place, where it takes the old
// one's permissions. Gives the message saying why when it fails, and then
// leaves the archive as it was.
std::optional<std::string> update_archive(HostFiles& files, const ArchiveUpdate& update);

// The bytes that replace an archive's last 22 bytes, tail, to give it the
// comment: its end-of-central-directory record without a comment, with the
// comment's length and the comment after it. An empty tail stands for an
// archive without entries. Nothing when tail is not such a record.
std::optional<std::string> end_record_with_comment(std::string_view tail, std::string_view comment);

}  // namespace zephlist
