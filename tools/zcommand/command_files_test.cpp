/*
 * Runs CommandFiles against an in-memory disk and compares what it returns, what it says, which
 * streams it attaches and what is left on the disk. The Interpreter fixture plays the
 * interpreter's part: its lambdas count drive lookups, record attachments and collect messages. A
 * test forces a failure by changing the fixture's fields before the call, since the lambdas read
 * them only when they run. The table tests build a new fixture for each case, so a file deleted or
 * emptied in one is back for the next.
 */
#include "command_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_host_files.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::MemoryHostFiles;
using Words = std::vector<std::string>;

// Drive C: at /drive holding C:\WORK\OLD.TXT, and what the interpreter would
// say and put on its streams.
struct Interpreter {
  // Declared ahead of files, which keeps a reference to it, so it is built first and destroyed
  // last.
  MemoryHostFiles disk;
  std::string said;
  int drive_lookups = 0;
  struct Attached {
    StandardStream stream;
    bool append;
    bool operator==(const Attached&) const = default;
  };
  std::vector<Attached> attached;
  // What the attach lambda answers; a test may set it after construction.
  HostError attach_error = HostError::none;
  // Holding a string instead of Drives makes the lookup fail with that string as its message.
  std::variant<Drives, std::string> drives = testing::bbs_drives("/drive");
  CommandFiles files{disk,
                     [this] {
                       ++drive_lookups;
                       return drives;
                     },
                     [this](StandardStream stream, HostHandle, bool append) {
                       // Recorded before the answer is given, so a refused attachment is listed
                       // too.
                       attached.push_back({stream, append});
                       return attach_error;
                     },
                     [this](std::string_view text) { said += std::string(text) + "\n"; }};

  Interpreter() {
    disk.make_directory("/drive");
    disk.make_directory("/drive/WORK");
    disk.write_file("/drive/WORK/OLD.TXT", "old bytes");
  }
  // Asked after a deletion as well, so a name that is gone must still yield a status, of a kind
  // other than file.
  bool old_file_there() { return disk.status("/drive/WORK/OLD.TXT").value().kind == HostFiles::EntryKind::file; }
};

TEST(CommandFiles, DeletesOneFile) {
  const struct {
    Words words;
    int status;
    // The whole text said, with the newline the fixture adds to each message.
    const char* said;
    bool old_file_left;
  } cases[] = {
      {{"DEL", "C:\\WORK\\OLD.TXT"}, 0, "", false},
      {{"del", "\\work\\old.txt"}, 0, "", false},  // names as DOS folds them
      {{"DEL"}, status_refused, "Required parameter missing\n", true},
      {{"DEL", "C:\\WORK\\OLD.TXT", "X"}, status_refused, "Too many parameters\n", true},
      {{"DEL", "C:\\WORK\\NONE.TXT"}, status_refused, "File not found\n", true},
      {{"DEL", "NUL"}, status_refused, "File not found\n", true},  // the null device is no file
      {{"DEL", "C:\\WORK\\*.TXT"}, status_refused, "Bad file name - C:\\WORK\\*.TXT\n", true},
      {{"DEL", "C:\\GONE\\OLD.TXT"}, status_refused, "Path not found - C:\\GONE\\OLD.TXT\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
    Interpreter interpreter;
    EXPECT_EQ(interpreter.files.delete_file(c.words), c.status);
    EXPECT_EQ(interpreter.said, c.said);
    EXPECT_EQ(interpreter.old_file_there(), c.old_file_left);
  }
}

TEST(CommandFiles, DrivesAreSetUpOnlyWhenAPathIsResolved) {
  Interpreter interpreter;
  interpreter.drives = std::string("no drive C:");
  // DEL without a file is refused on its word count, so no path is resolved and the lookup count
  // stays 0.
  EXPECT_EQ(interpreter.files.delete_file({"DEL"}), status_refused);
  EXPECT_EQ(interpreter.drive_lookups, 0);
  EXPECT_EQ(interpreter.files.delete_file({"DEL", "C:\\WORK\\OLD.TXT"}), status_refused);
  EXPECT_EQ(interpreter.said, "Required parameter missing\nno drive C:\n");
  EXPECT_TRUE(interpreter.old_file_there());
}

TEST(CommandFiles, RedirectionsOntoTheStreams) {
  using Stream = StandardStream;
  using Attached = Interpreter::Attached;
  const struct {
    ParsedCommand command;
    bool applied;
    // In the order attached, input before output; empty when the line is refused before any stream
    // is reached.
    std::vector<Attached> attached;
    const char* said;
    const char* old_file;  // its bytes afterwards
  } cases[] = {
      {{Words{"X"}, {}, "C:\\WORK\\OLD.TXT", false}, true, {{Stream::output, false}}, "", ""},  // ">" empties it
      {{Words{"X"}, {}, "C:\\WORK\\OLD.TXT", true}, true, {{Stream::output, true}}, "", "old bytes"},
      {{Words{"X"}, {}, "C:\\WORK\\NEW.TXT", false}, true, {{Stream::output, false}}, "", "old bytes"},
      {{Words{"X"}, "C:\\WORK\\OLD.TXT", "NUL", false},
       true,
       {{Stream::input, false}, {Stream::output, false}},
       "",
       "old bytes"},
      // An input that is not there stops the line before its output is touched.
      {{Words{"X"}, "C:\\WORK\\NONE.TXT", "C:\\WORK\\OLD.TXT", false},
       false,
       {},
       "File not found - C:\\WORK\\NONE.TXT\n",
       "old bytes"},
      {{Words{"X"}, {}, "C:\\GONE\\OUT.TXT", false}, false, {}, "Path not found - C:\\GONE\\OUT.TXT\n", "old bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    Interpreter interpreter;
    EXPECT_EQ(interpreter.files.apply_redirections(c.command), c.applied);
    EXPECT_EQ(interpreter.attached, c.attached);
    EXPECT_EQ(interpreter.said, c.said);
    EXPECT_EQ(interpreter.disk.read_file("/drive/WORK/OLD.TXT"), c.old_file);
    // The attach lambda keeps no handle, so zero here means that apply_redirections closed what it
    // opened, on success as well as on refusal.
    EXPECT_EQ(interpreter.disk.open_handles(), 0u);
  }
}

TEST(CommandFiles, AStreamThatCannotTakeTheFileIsSaid) {
  Interpreter interpreter;
  // The file itself can be opened here; only putting it on the stream fails, and the message still
  // names the DOS path as written.
  interpreter.attach_error = HostError::too_many_files;
  EXPECT_FALSE(interpreter.files.apply_redirections({Words{"X"}, {}, "C:\\WORK\\OUT.TXT", false}));
  EXPECT_EQ(interpreter.said, "Too many files - C:\\WORK\\OUT.TXT\n");
  EXPECT_EQ(interpreter.disk.open_handles(), 0u);
}

}  // namespace
}  // namespace zephlist
