#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// The longest comment an archive's end record can hold.
constexpr std::size_t longest_comment = 65535;

// The comment that input stands for: its bytes up to its first end-of-file
// mark (0x1A), at most longest_comment of them.
std::string_view comment_from_input(std::string_view input);

// Reads from fd until its end, its first 0x1A or longest_comment bytes, and
// returns the comment; minus the host error number when reading fails.
std::variant<std::string, int> read_comment(int fd);

// The entry name of a file: its base name with ASCII letters in upper case.
std::string entry_name(std::string_view host_path);

struct NewEntry {
  std::string name;
  std::string data;
  std::time_t modified = 0;
};

// The archive with the entries added, each deflated and stamped with its own
// time, an entry of the same name (in any case) replaced in its place; and
// with the comment set when one is given, byte for byte. The archive's bytes
// are empty for a new archive. The result is the new archive's bytes, or the
// message telling why the archive could not be updated.
struct UpdateFailure {
  std::string message;
};
std::variant<std::string, UpdateFailure> updated_archive(std::string_view archive,
                                                         const std::vector<NewEntry>& entries,
                                                         const std::optional<std::string>& comment);

// Puts a comment into an archive whose end-of-central-directory record is
// its last 22 bytes and holds no comment; an empty archive gets an end record
// of its own. Returns false when the archive does not end that way.
bool append_end_record_comment(std::string& archive, std::string_view comment);

}  // namespace zephlist
