/*
 * Runs the DOS file layer against an in-memory disk and compares the bytes, host calls and
 * failures that result. Calls pass from the registry through a recorder to the disk; in the
 * failure tests a fault injector stands in front of the recorder. Those tests mostly run a
 * scenario twice: once with nothing failing, to learn the number of the host call of interest,
 * then with that call failing. Both runs must make the same host calls up to that point, so the
 * files on disk are put back in between. The tests that raise a signal run in a child process and
 * report through its exit code.
 */
#include "dos/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "host/signals.h"
#include "support/failure_of.h"
#include "support/fault_host_files.h"
#include "support/internals.h"
#include "support/memory_host_files.h"
#include "support/recording_host_files.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::failure_of;
using testing::FaultHostFiles;
using testing::MemoryHostFiles;
using testing::RecordingHostFiles;

// How failure_of describes the failure of that kind at that place.
std::string failure_text(FailureKind kind, Site site, Operation operation) {
  // Kind, site and operation go into one string, so a single comparison with failure_of checks all
  // three; it also fails when nothing was thrown, as failure_of then gives "no failure".
  return std::string(failure_message(kind)) + " at " + code_location_text({site, operation});
}

// An in-memory disk whose /c is drive C:, the current directory C:\BBS.
class FilesTest : public ::testing::Test {
 protected:
  // The directory has to be there before a test opens anything: opening creates absent files, but
  // not the directories above them.
  FilesTest() { disk.make_directory(at("BBS")); }

  // Gives a path on the host, so a test looks at the disk without going through the DOS path
  // resolver it is testing.
  static std::string at(std::string_view relative) { return "/c/" + std::string(relative); }
  // Goes straight to the disk and past the recorder, so host.writes holds what the file layer
  // wrote and not what a test prepared.
  void write(std::string_view relative, std::string_view bytes) { disk.write_file(at(relative), bytes); }
  std::string read(std::string_view relative) const { return disk.read_file(at(relative)); }

  static Drives drives() { return testing::bbs_drives("/c"); }

  // The order of these three matters: host passes its calls on to disk and files keeps a reference
  // to host. Members are destroyed in reverse, so files can still close what a test left open
  // while the other two exist.
  MemoryHostFiles disk;
  RecordingHostFiles host{disk};
  Files files{host, drives()};
};

TEST_F(FilesTest, NulIsTheNullDevice) {
  TextFile out = files.open_text_output("NUL:", Site::listing);
  out.write_line("gone");
  out.close();
  // The directory NOWHERE does not exist and the name has an extension, yet the open succeeds: the
  // device name decides before the directory is looked for.
  ReadFile in = files.open_record_file("C:\\NOWHERE\\nul.txt", Site::catalogue);
  EXPECT_EQ(in.length(), 0);
  EXPECT_FALSE(disk.exists(at("BBS/NUL")));
  ASSERT_EQ(host.opens.size(), 2u);
  EXPECT_EQ(host.opens[0].host_path, disk.null_device());
  EXPECT_EQ(host.opens[1].host_path, disk.null_device());
}

TEST_F(FilesTest, PathFailures) {
  write("BBS/main.cfg", "x");
  const struct {
    const char* path;
    FailureKind kind;
  } cases[] = {
      {"C:\\MISSING\\X.DAT", FailureKind::path_not_found},
      {"C:\\BBS\\MAIN.CFG\\X.DAT", FailureKind::path_not_found},  // a file on the way
      {"D:\\X.DAT", FailureKind::path_not_found},                 // unmapped drive
      {"AREA?.DAT", FailureKind::bad_file_name},
  };
  // Each way of opening finds its path through locate, which throws before anything is added to
  // the registry. So the three give the same kind, differing in site alone, and the registry stays
  // empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(failure_of([&] { files.open_record_file(c.path, Site::area_data); }),
              failure_text(c.kind, Site::area_data, Operation::open));
    EXPECT_EQ(failure_of([&] { files.open_text_output(c.path, Site::listing); }),
              failure_text(c.kind, Site::listing, Operation::open));
    EXPECT_EQ(failure_of([&] { files.open_text_append(c.path, Site::activity_log); }),
              failure_text(c.kind, Site::activity_log, Operation::open));
  }
  // Opening may create a file, but a missing directory on the way must not be created for it.
  EXPECT_FALSE(disk.exists(at("MISSING")));
  EXPECT_EQ(testing::open_count(files), 0u);
}

TEST_F(FilesTest, RecordFileAbsentIsCreatedEmptyAndStays) {
  {
    ReadFile file = files.open_record_file("syspaths.cfg", Site::paths_file);
    EXPECT_EQ(file.length(), 0);
    file.close();
  }
  ASSERT_TRUE(disk.exists(at("BBS/syspaths.cfg")));
  EXPECT_EQ(read("BBS/syspaths.cfg"), "");
  // One call made two host opens: the first found nothing, the second created the file. The
  // recorder keeps the open that failed as well.
  ASSERT_EQ(host.opens.size(), 2u);
  EXPECT_EQ(host.opens[0].mode, OpenMode::read_existing);
  EXPECT_EQ(host.opens[1].mode, OpenMode::create_new);

  // Found empty the next time, and not created again.
  ReadFile again = files.open_record_file("SYSPATHS.CFG", Site::paths_file);
  EXPECT_EQ(again.length(), 0);
  // Two opens from the first call and one from this: the file is now found at once, though its
  // name is spelled in capitals.
  EXPECT_EQ(host.opens.size(), 3u);
}

TEST_F(FilesTest, RecordFileExistingIsOnlyRead) {
  write("BBS/main.cfg", "0123456789");
  ReadFile file = files.open_record_file("MAIN.CFG", Site::system_file);
  EXPECT_EQ(file.length(), 10);
  unsigned char buffer[4];
  EXPECT_EQ(file.read_at(0, buffer), 4u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "0123");
  EXPECT_EQ(file.read_at(8, buffer), 2u);  // short at the end
  EXPECT_EQ(std::string(buffer, buffer + 2), "89");
  // Reading at the very end gives a count of 0 and is no failure, so a caller can tell the end by
  // the count alone.
  EXPECT_EQ(file.read_at(10, buffer), 0u);
  EXPECT_EQ(file.read_at(1000, buffer), 0u);  // wholly beyond the end
  // Nothing is cached: another program's change shows at the next read.
  write("BBS/main.cfg", "ABCDEFGHIJKL");
  EXPECT_EQ(file.length(), 12);
  EXPECT_EQ(file.read_at(8, buffer), 4u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "IJKL");
  // The change made above does not show here, because it went to the disk directly.
  EXPECT_TRUE(host.writes.empty());
}

TEST_F(FilesTest, DirectoriesAreNoFiles) {
  disk.make_directory(at("BBS/AREA"));
  // A directory by its name, the root of a drive, and a path ending in a backslash. All three
  // exist, so the kind is an access error and not path_not_found.
  for (const char* path : {"AREA", "C:\\", "C:\\BBS\\AREA\\"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(failure_of([&] { files.open_record_file(path, Site::area_data); }),
              failure_text(FailureKind::path_file_access_error, Site::area_data, Operation::open));
    EXPECT_EQ(failure_of([&] { files.open_text_output(path, Site::listing); }),
              failure_text(FailureKind::path_file_access_error, Site::listing, Operation::open));
    EXPECT_EQ(failure_of([&] { files.open_text_append(path, Site::activity_log); }),
              failure_text(FailureKind::path_file_access_error, Site::activity_log, Operation::open));
  }
  EXPECT_EQ(testing::open_count(files), 0u);
}

TEST_F(FilesTest, TextOutputCreatesOrReplaces) {
  const struct {
    const char* name;
    std::optional<std::string> before;
  } cases[] = {{"absent", std::nullopt}, {"empty", ""}, {"longer", std::string(2000, 'z') + "\x1A"}};
  // The longest case has 2001 bytes before and 14 after, so any old byte left behind the new text
  // would show.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) write("BBS/QCFILE.DIR", *c.before);
    TextFile file = files.open_text_output("QCFILE.DIR", Site::listing);
    file.write("FILES ");
    file.write_line("HERE");
    // Empty text does not take write_line's one-step path: it goes through write, which does
    // nothing for it, and then the line end is written by itself.
    file.write_line("");
    file.close();
    // Exactly the text written: no end-of-file mark, nothing left over.
    EXPECT_EQ(read("BBS/QCFILE.DIR"), "FILES HERE\r\n\r\n");
    disk.remove(at("BBS/QCFILE.DIR"));
  }
  EXPECT_EQ(host.opens.back().mode, OpenMode::create_anew);
}

TEST_F(FilesTest, TextAppendPosition) {
  // More marks than the search window holds. After "abc" the file is 203 bytes long, so the window
  // starts at 203 - 128 = 75 and holds nothing but marks. Writing starts there: 75 - 3 = 72 marks
  // stay before the L, and 127 of the window's 128 after it.
  const std::string marks_200(200, '\x1A');
  const struct {
    const char* name;
    std::optional<std::string> before;
    std::string written;
    std::string after;
  } cases[] = {
      {"absent, nothing written", std::nullopt, "", ""},
      {"absent", std::nullopt, "L\r\n", "L\r\n"},
      {"empty", "", "L\r\n", "L\r\n"},
      {"text", "abc\r\n", "L\r\n", "abc\r\nL\r\n"},
      {"one mark", "abc\x1A", "L", "abcL"},
      {"only a mark", "\x1A", "L", "L"},
      {"marks, never shortened", "abc\x1A\x1A\x1A", "L", "abcL\x1A\x1A"},
      {"marks, all overwritten", "abc\x1A\x1A", "LMN", "abcLMN"},
      // Text after a mark is another program's and stays.
      {"text after a mark",
       "abc\x1A"
       "def",
       "L",
       "abc\x1A"
       "defL"},
      {"text and mark after a mark",
       "abc\x1A"
       "def\x1A",
       "L",
       "abc\x1A"
       "defL"},
      // Only the last 128 bytes are searched.
      {"mark before the last 128", "\x1A" + std::string(128, 'a'), "L", "\x1A" + std::string(128, 'a') + "L"},
      {"mark starting the last 128", "x\x1A" + std::string(127, 'a'), "L", "x\x1A" + std::string(127, 'a') + "L"},
      {"marks longer than 128", "abc" + marks_200, "L",
       "abc" + std::string(72, '\x1A') + "L" + std::string(127, '\x1A')},
  };
  // What counts is the run of marks at the very end. With "abc", a mark and "def" the last byte is
  // text, so writing starts at the length, 7; with one more mark behind it the length is 8 and
  // writing starts at 7, over that last mark. Three marks after "abc" start the writing at 3, and
  // a single L leaves two of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two cases both need the file absent; without this the second would find the empty
    // file that opening created in the first.
    disk.remove(at("BBS/bbs.log"));
    if (c.before) write("BBS/bbs.log", *c.before);
    TextFile file = files.open_text_append("bbs.log", Site::activity_log);
    file.write(c.written);
    file.close();
    EXPECT_EQ(read("BBS/bbs.log"), c.after);
  }
  EXPECT_EQ(host.opens.back().mode, OpenMode::read_write);
}

TEST_F(FilesTest, TextAppendKeepsWhatAnotherProgramAppendsWhileItIsOpen) {
  for (const std::string before : {"", "abc\r\n",
                                   "abc\x1A"
                                   "def"}) {
    SCOPED_TRACE(before);
    write("BBS/bbs.log", before);
    TextFile log = files.open_text_append("bbs.log", Site::activity_log);
    // These six bytes stay in the buffer until close, so the other program's line reaches the disk
    // first. None of the three contents ends in a mark, so the buffer is appended at the end as it
    // is by then. Written at the offset found on opening, 5 for "abc\r\n", it would overwrite the
    // other line.
    log.write_line("mine");
    // Opened on the disk itself, past the registry and the recorder, as another program would.
    const HostHandle other = disk.open(at("BBS/bbs.log"), OpenMode::read_write, LastLink::follow).value();
    const std::string text = "other\r\n";
    disk.append(other, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    disk.close(other);
    log.close();
    EXPECT_EQ(read("BBS/bbs.log"), before + "other\r\nmine\r\n");
  }
}

TEST_F(FilesTest, WritesGoOutIn512ByteBuffers) {
  write("BBS/ZIPCOMNT.TXT", "head\x1A\x1A");
  TextFile file = files.open_text_append("zipcomnt.txt", Site::comment_file);
  const HostHandle handle = *host.opens.back().result;
  // Writing starts at offset 4, over the first mark. One byte of the buffer stays free, so nothing
  // goes to the host yet.
  file.write(std::string(511, 'a'));
  EXPECT_TRUE(host.writes.empty());
  EXPECT_EQ(file.length(), 4 + 511);  // what is buffered counts
  // The 512th byte fills the buffer, and a full buffer is written at once and not at the next
  // write. The next one then goes to 4 + 512 = 516.
  file.write("b");
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.writes[0].file, handle);
  EXPECT_EQ(host.writes[0].size, 512u);
  EXPECT_EQ(host.writes[0].offset, 4);
  // With its line end this is 600 bytes, too long for the one-step path. 512 of them go out at
  // 516, and the remaining 88 wait for close, to be written at 1028.
  file.write_line(std::string(598, 'c'));
  ASSERT_EQ(host.writes.size(), 2u);
  EXPECT_EQ(host.writes[1].size, 512u);
  EXPECT_EQ(host.writes[1].offset, 516);
  EXPECT_EQ(file.length(), 4 + 512 + 600);
  file.close();
  ASSERT_EQ(host.writes.size(), 3u);
  EXPECT_EQ(host.writes[2].size, 88u);
  EXPECT_EQ(host.writes[2].offset, 1028);
  EXPECT_EQ(read("BBS/ZIPCOMNT.TXT"), "head" + std::string(511, 'a') + "b" + std::string(598, 'c') + "\r\n");
}

TEST_F(FilesTest, LengthCountsBufferedBytesOverEndMarks) {
  write("BBS/bbs.log", "abc\x1A\x1A\x1A");
  TextFile log = files.open_text_append("bbs.log", Site::activity_log);
  // Writing would start at 3 with nothing buffered, but the host's file still has 6 bytes; the
  // larger of the two is the length.
  EXPECT_EQ(log.length(), 6);
  log.write("XYZW");
  // Now 3 + 4 buffered bytes reach past the host's 6.
  EXPECT_EQ(log.length(), 7);
  TextFile out = files.open_text_output("C:\\OUT.TXT", Site::listing);
  out.write("hello");
  EXPECT_EQ(out.length(), 5);
  EXPECT_TRUE(host.writes.empty());
}

TEST_F(FilesTest, CloseAllWritesOutAndClosesEverything) {
  write("BBS/main.cfg", "x");
  // Held by a pointer so that the registry can be destroyed below while handles to its files still
  // exist.
  auto registry = std::make_unique<Files>(host, drives());
  ReadFile record = registry->open_record_file("main.cfg", Site::system_file);
  TextFile out = registry->open_text_output("QCFILE.DIR", Site::listing);
  TextFile log = registry->open_text_append("bbs.log", Site::activity_log);
  out.write_line("listing");
  log.write_line("CH 0 line");
  // The move also redirects the file's owner pointer to the new handle; otherwise close_all would
  // clear the pointer in the old one and leave this one pointing at a file that is gone.
  TextFile moved = std::move(out);
  EXPECT_FALSE(testing::is_open(out));
  EXPECT_EQ(testing::open_count(*registry), 3u);

  registry->close_all();
  EXPECT_EQ(testing::open_count(*registry), 0u);
  EXPECT_FALSE(testing::is_open(record));
  EXPECT_FALSE(testing::is_open(moved));
  EXPECT_FALSE(testing::is_open(log));
  EXPECT_EQ(host.closes.size(), 3u);
  EXPECT_EQ(read("BBS/QCFILE.DIR"), "listing\r\n");
  EXPECT_EQ(read("BBS/bbs.log"), "CH 0 line\r\n");

  // Handles outliving the registry's end close nothing twice. An append
  // file given up at the end of a run drops what it still buffered.
  TextFile late = registry->open_text_append("bbs.log", Site::activity_log);
  late.write("more");
  // The registry's destructor closes the file and clears the pointer in late. Without that, the
  // destructor of late would call into a registry that no longer exists.
  registry.reset();
  EXPECT_FALSE(testing::is_open(late));
  EXPECT_EQ(read("BBS/bbs.log"), "CH 0 line\r\n");
  // Three closes from close_all and one from the registry's destructor; the handles add none of
  // their own.
  EXPECT_EQ(host.closes.size(), 4u);
  EXPECT_EQ(disk.open_handles(), 0u);
}

TEST_F(FilesTest, CloseAllClosesEveryFileThenThrowsTheFirstFailure) {
  auto scenario = [&](HostFiles& host_files_used, bool quietly) {
    Files registry(host_files_used, drives());
    TextFile out = registry.open_text_output("QCFILE.DIR", Site::listing);
    TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
    out.write("out");
    log.write("log");
    const std::string failure = failure_of([&] { quietly ? registry.close_all_quietly() : registry.close_all(); });
    EXPECT_EQ(testing::open_count(registry), 0u);
    return failure;
  };
  // Both files there before, so that every run makes the same host calls.
  write("BBS/QCFILE.DIR", "");
  // The log ends in text, not in a mark, so its buffer goes out through append. That leaves the
  // listing as the one file written with write_at, which is how its call is found below.
  write("BBS/bbs.log", "x");
  FaultHostFiles counting(host, 0, HostError::none);
  EXPECT_EQ(scenario(counting, false), "no failure");
  const int first_write = counting.call_number("write_at");  // the listing's, in close_all

  FaultHostFiles failing(host, first_write, HostError::no_space);
  EXPECT_EQ(scenario(failing, false), failure_text(FailureKind::disk_full, Site::listing, Operation::write));
  // The counting run left "xlog", and this run added "log" again although the listing, closed
  // first, had failed.
  EXPECT_EQ(read("BBS/bbs.log"), "xloglog");  // the other file still written out

  FaultHostFiles quiet_failing(host, first_write, HostError::no_space);
  EXPECT_EQ(scenario(quiet_failing, true), "no failure");
}

TEST_F(FilesTest, HostFailuresBecomeFailuresAtTheirSite) {
  write("BBS/main.cfg", "0123456789");
  // The log makes the calls open, length, read_at, then on closing length, write_at and close; the
  // record file follows with open, length and read_at. The occurrences in the table count along
  // this order, so a change here shifts them.
  auto scenario = [&](Files& registry) {
    TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
    log.write("new");
    log.close();
    ReadFile record = registry.open_record_file("main.cfg", Site::system_file);
    record.length();
    unsigned char buffer[4];
    record.read_at(0, buffer);
  };
  // Which host call fails (its name and occurrence), and how.
  const struct {
    const char* call;
    int occurrence;
    HostError error;
    FailureKind kind;
    Site site;
    Operation operation;
  } cases[] = {
      {"open", 1, HostError::access_denied, FailureKind::path_file_access_error, Site::activity_log, Operation::open},
      {"length", 1, HostError::device_io, FailureKind::device_io_error, Site::activity_log, Operation::length},
      {"read_at", 1, HostError::device_io, FailureKind::device_io_error, Site::activity_log, Operation::read},
      {"length", 2, HostError::device_io, FailureKind::device_io_error, Site::activity_log, Operation::length},
      {"write_at", 1, HostError::no_space, FailureKind::disk_full, Site::activity_log, Operation::write},
      {"write_at", 1, HostError::none, FailureKind::disk_full, Site::activity_log, Operation::write},  // short
      {"close", 1, HostError::device_io, FailureKind::device_io_error, Site::activity_log, Operation::close},
      {"open", 2, HostError::too_many_files, FailureKind::too_many_files, Site::system_file, Operation::open},
      {"length", 3, HostError::device_io, FailureKind::device_io_error, Site::system_file, Operation::length},
      {"read_at", 2, HostError::device_unavailable, FailureKind::device_unavailable, Site::system_file,
       Operation::read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.occurrence) + " error " +
                 std::to_string(static_cast<int>(c.error)));
    // The mark makes the log's write a write_at, as the table expects. The scenario overwrites it,
    // so the content is set again before the second run.
    write("BBS/bbs.log", "old\x1A");
    FaultHostFiles counting(host, 0, HostError::none);
    {
      Files registry(counting, drives());
      scenario(registry);
    }
    write("BBS/bbs.log", "old\x1A");
    // The injector fails a call by its number among all host calls; call_number turns the name and
    // occurrence into that number.
    FaultHostFiles faulty(host, counting.call_number(c.call, c.occurrence), c.error);
    Files registry(faulty, drives());
    EXPECT_EQ(failure_of([&] { scenario(registry); }), failure_text(c.kind, c.site, c.operation));
    EXPECT_TRUE(faulty.failed());
    // Checked while the registry still exists, so it is the unwinding of the handles, and not the
    // registry's destructor, that closed the files.
    EXPECT_EQ(testing::open_count(registry), 0u);
  }
}

TEST_F(FilesTest, WhatAnAppendFailsToWriteWholeIsTakenBackOut) {
  // A line longer than the buffer, so that it takes two writes; either may
  // fail, with an error or short.
  const std::string line(700, 'L');
  const struct {
    const char* name;
    std::string before;
  } files_before[] = {{"empty", ""}, {"text", "abc\r\n"}, {"marks", "abc\x1A\x1A\x1A"}};
  for (const auto& before : files_before) {
    // The line and its end are 702 bytes: 512 go out while writing, the other 190 on close.
    for (int write_number : {1, 2}) {
      for (HostError error : {HostError::no_space, HostError::none, HostError::device_io}) {
        SCOPED_TRACE(std::string(before.name) + " write " + std::to_string(write_number) + " error " +
                     std::to_string(static_cast<int>(error)));
        write("BBS/bbs.log", before.before);
        FaultHostFiles counting(host, 0, HostError::none);
        {
          Files registry(counting, drives());
          TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
          log.write_line(line);
          log.close();
        }
        // With marks, writing starts at 3 and covers all three of them, so the file ends up as 3 +
        // 702 bytes and not 6 + 702.
        ASSERT_EQ(read("BBS/bbs.log").size(),
                  before.before.find('\x1A') == std::string::npos ? before.before.size() + 702 : 3 + 702);
        write("BBS/bbs.log", before.before);
        // Decides which host call carries the log's writes: append at the end of text, write_at
        // over marks. The injector has to be aimed at the right one.
        const bool at_end = before.before.find('\x1A') == std::string::npos;
        FaultHostFiles faulty(host, counting.call_number(at_end ? "append" : "write_at", write_number), error);
        Files registry(faulty, drives());
        const std::string failure = failure_of([&] {
          TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
          log.write_line(line);
          log.close();
        });
        EXPECT_EQ(failure,
                  failure_text(error == HostError::device_io ? FailureKind::device_io_error : FailureKind::disk_full,
                               Site::activity_log, Operation::write));
        // Take the marks with the second write failing: the file was 6 bytes long, writing began
        // at 3, and the first write made it 515. Cutting back to 6 leaves three bytes of the line
        // where the marks were, so the marks are written again. That write goes through because
        // the injector fails one call, not all later ones.
        EXPECT_EQ(read("BBS/bbs.log"), before.before);
      }
    }
  }
}

// A fault injector after whose failing write another program appends its
// line, as the BBS may between the two.
class WriterAfterTheFault : public FaultHostFiles {
 public:
  WriterAfterTheFault(HostFiles& inner, int fail_at, HostError error, std::function<void()> other_writer)
      : FaultHostFiles(inner, fail_at, error), other_writer_(std::move(other_writer)) {}
  HostResult<std::size_t> append(HostHandle file, std::span<const unsigned char> bytes) override {
    // True until the fault has happened. Comparing it with failed() after the call makes the other
    // program write once, directly after the failing append and not after later ones.
    const bool failing = !failed();
    auto result = FaultHostFiles::append(file, bytes);
    if (failing && failed()) other_writer_();
    return result;
  }

 private:
  std::function<void()> other_writer_;
};

TEST_F(FilesTest, ALineIsTakenBackOnlyWhileTheFileEndsWithIt) {
  const std::string before = "CH 0 an earlier line\r\n";
  const std::string other = "OTHER 1 a line of the BBS\r\n";
  const std::string line = "CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33";
  // The line and its end are 46 bytes, so a short write leaves 23 of them.
  const std::string half = (line + "\r\n").substr(0, (line.size() + 2) / 2);
  const struct {
    const char* name;
    HostError error;  // none: a short write of half the line
    bool other_writes;
    std::string after;
  } cases[] = {
      {"short, alone", HostError::none, false, before},
      {"failed, alone", HostError::no_space, false, before},
      // Cutting back would cut the other program's line: the file is left.
      {"short, another line after it", HostError::none, true, before + half + other},
      {"failed, another line after it", HostError::device_io, true, before + other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("BBS/bbs.log", before);
    FaultHostFiles counting(host, 0, HostError::none);
    {
      Files registry(counting, drives());
      TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
      log.write_line(line);
      log.close();
    }
    write("BBS/bbs.log", before);
    WriterAfterTheFault faulty(host, counting.call_number("append"), c.error, [&] {
      if (c.other_writes) write("BBS/bbs.log", read("BBS/bbs.log") + other);
    });
    Files registry(faulty, drives());
    EXPECT_NE(failure_of([&] {
                TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
                log.write_line(line);
                log.close();
              }),
              "no failure");
    // The earlier text is 22 bytes. A short write alone makes the file 45 long: 23 bytes beyond
    // the start, equal to the line's first ones, are cut off. With the other 27-byte line behind
    // them, 50 bytes follow the start, more than the 46 attempted, so the file is left. After a
    // failed write 27 bytes follow, which is few enough, but they differ from the line, so again
    // nothing is cut.
    EXPECT_EQ(read("BBS/bbs.log"), c.after);
    EXPECT_EQ(disk.open_handles(), 0u);
  }
}

// Under a file-size limit, a line that the limit would cut short while
// another program appends its line before any one host call: the line is
// never begun, so nothing is taken back and the other line stays whole.
TEST_F(FilesTest, ALineAFileSizeLimitWouldCutIsNeverBegun) {
  const std::string before = "CH 0 an earlier line\r\n";
  const std::string other = "OTHER 1 a line of the BBS\r\n";
  // Leaves room for 20 bytes after the first 22, while the line needs 46.
  disk.limit_file_size(static_cast<std::int64_t>(before.size()) + 20);
  auto append_line = [&](FaultHostFiles& host_files) {
    write("BBS/bbs.log", before);
    Files registry(host_files, drives());
    return failure_of([&] {
      TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
      log.write_line("CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33");
      log.close();
    });
  };
  const std::string disk_full = failure_text(FailureKind::disk_full, Site::activity_log, Operation::write);
  FaultHostFiles alone(host, 0, HostError::none);
  EXPECT_EQ(append_line(alone), disk_full);
  EXPECT_EQ(read("BBS/bbs.log"), before);
  // The run without another writer gives the number of host calls; each of them in turn then gets
  // the other line just before it.
  for (int moment = 1; moment <= alone.operation_count(); ++moment) {
    SCOPED_TRACE("the other line before call " + std::to_string(moment));
    FaultHostFiles others(host, 0, HostError::none);
    others.before_each_call = [&] {
      // The hook runs before the coming call is counted, hence the + 1. The text is put on the
      // disk directly, where the limit does not stop it: the two lines are 49 bytes and the limit
      // is 42.
      if (others.operation_count() + 1 == moment) write("BBS/bbs.log", read("BBS/bbs.log") + other);
    };
    EXPECT_EQ(append_line(others), disk_full);
    EXPECT_EQ(read("BBS/bbs.log"), before + other);
    EXPECT_EQ(disk.open_handles(), 0u);
  }
}

// What the check cannot see: a line that fitted is cut short by the limit
// when another program appends between the check and the write. The other
// line stays whole; the part of this line that the limit let through stays
// after it, as it is not at the end the take-back knows.
TEST_F(FilesTest, ALineThatFittedAtTheCheckLeavesTheOtherLineWhole) {
  const std::string before = "CH 0 an earlier line\r\n";
  const std::string other = "OTHER 1 a line of the BBS\r\n";
  const std::string line = "CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33\r\n";
  write("BBS/bbs.log", before);
  // 22 + 46 + 5 = 73: the line fits with 5 bytes to spare, fewer than the 27 the other line takes.
  const std::int64_t limit = static_cast<std::int64_t>(before.size() + line.size()) + 5;
  disk.limit_file_size(limit);
  FaultHostFiles others(host, 0, HostError::none);
  // Right after the length that the check uses, before the write.
  others.before_each_call = [&] {
    // The first length call belongs to opening, the second to the flush. call_number gives 0 until
    // that second call has been made, and the counts are equal just before the call after it, so
    // the other line is written once.
    const int check = others.call_number("length", 2);
    if (check != 0 && check == others.operation_count()) write("BBS/bbs.log", read("BBS/bbs.log") + other);
  };
  Files registry(others, drives());
  EXPECT_EQ(failure_of([&] {
              TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
              log.write(line);
              log.close();
            }),
            failure_text(FailureKind::disk_full, Site::activity_log, Operation::write));
  // 73 - 22 - 27 = 24 bytes of the line fit. From where the line was to start, 51 bytes then
  // follow, more than the 46 attempted, so nothing is cut back.
  const auto cut = static_cast<std::size_t>(limit) - before.size() - other.size();
  EXPECT_EQ(read("BBS/bbs.log"), before + other + line.substr(0, cut));
}

TEST_F(FilesTest, ALineGivenUpWhileTheRunUnwindsIsAbsent) {
  // Part of a long line already written, the rest buffered, when the run is
  // stopped: both go.
  for (const std::string before : {"", "CH 0 an earlier line\r\n", "CH 0 marks\r\n\x1A\x1A"}) {
    SCOPED_TRACE(before);
    write("BBS/bbs.log", before);
    // The signal and its handlers stay in a child process. Its exit code tells the result: 3 is
    // the expected end, 4 means wrong content or a handle left open, 5 that no interrupt was
    // thrown.
    EXPECT_EXIT(
        {
          install_interrupt_handlers();
          try {
            TextFile log = files.open_text_append("bbs.log", Site::activity_log);
            // 512 bytes go to the disk and 88 stay buffered, so the unwinding has both to deal
            // with. The signal raised next is noticed by write_line, which looks for it before it
            // buffers anything.
            log.write(std::string(600, 'x'));
            std::raise(SIGTERM);
            log.write_line("the rest");
          } catch (const Interrupted&) {
            // By the time this handler runs, log has been destroyed and has taken its bytes back.
            // With the two marks, the file went from 14 to 524 bytes, is cut to 14 again and gets
            // its marks back at 12.
            std::_Exit(read("BBS/bbs.log") == before && disk.open_handles() == 0 ? 3 : 4);
          }
          std::_Exit(5);
        },
        ::testing::ExitedWithCode(3), "");
  }
}

TEST_F(FilesTest, AReplacementTakesTheNameOnlyWhenClosed) {
  for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional<std::string>("old")}) {
    SCOPED_TRACE(before ? "replacing" : "first");
    if (before) write("BBS/QCFILE.DIR", *before);
    // Run after each step before the explicit close: the name must still show the old content, or
    // still be absent.
    const auto unchanged = [&] {
      EXPECT_EQ(disk.exists(at("BBS/QCFILE.DIR")), before.has_value());
      if (before) {
        EXPECT_EQ(read("BBS/QCFILE.DIR"), *before);
      }
    };
    {
      // Dropped unclosed, as when the run unwinds: gone.
      TextFile dropped = files.open_text_replacement("QCFILE.DIR", Site::listing);
      // More than three buffers, so much of it has really been written to the temporary file
      // before that file is dropped.
      dropped.write(std::string(2000, 'x'));
      unchanged();
    }
    unchanged();
    // Written out but failing as the run ends: gone as well.
    TextFile failing = files.open_text_replacement("QCFILE.DIR", Site::listing);
    failing.write("abc");
    // close_all writes the buffer out but does not ask for the file to be put in place; only close
    // on the handle does. So a run that ends without closing its listing leaves the old one.
    files.close_all();
    unchanged();

    TextFile listing = files.open_text_replacement("QCFILE.DIR", Site::listing);
    listing.write_line("new");
    unchanged();
    listing.close();
    EXPECT_EQ(read("BBS/QCFILE.DIR"), "new\r\n");
    // The listing is the one file in the directory: the temporary files of the two attempts given
    // up above are gone too.
    EXPECT_EQ(disk.files_below(at("BBS")).size(), 1u);
    EXPECT_EQ(disk.open_handles(), 0u);
    disk.remove(at("BBS/QCFILE.DIR"));
  }
  // Failing to put it in place is a failure of closing the listing.
  write("BBS/QCFILE.DIR", "old");
  FaultHostFiles counting(host, 0, HostError::none);
  {
    Files registry(counting, drives());
    registry.open_text_replacement("QCFILE.DIR", Site::listing).close();
  }
  // The counting run has put an empty listing in place, so the old content is set again.
  write("BBS/QCFILE.DIR", "old");
  FaultHostFiles faulty(host, counting.call_number("put_in_place"), HostError::access_denied);
  Files registry(faulty, drives());
  EXPECT_EQ(failure_of([&] { registry.open_text_replacement("QCFILE.DIR", Site::listing).close(); }),
            failure_text(FailureKind::path_file_access_error, Site::listing, Operation::close));
  EXPECT_EQ(read("BBS/QCFILE.DIR"), "old");
  // The host's close is still made after put_in_place failed, so the failure leaves no handle
  // open.
  EXPECT_EQ(disk.open_handles(), 0u);
}

TEST_F(FilesTest, EveryFailingHostCallLeavesNoFileOpen) {
  write("BBS/bbs.log", "old\x1A");
  // Brings together creating a record file, an append, an output that is written partly at once
  // (512 of 700 bytes) and partly on closing, and close_all, so that the loop below can fail each
  // of their host calls.
  auto scenario = [&](Files& registry) {
    ReadFile created = registry.open_record_file("C:\\BBS\\Areas.Cfg", Site::catalogue);
    TextFile log = registry.open_text_append("bbs.log", Site::activity_log);
    TextFile out = registry.open_text_output("qcfile.dir", Site::listing);
    out.write(std::string(700, 'o'));
    log.write_line("line");
    created.length();
    registry.close_all();
  };
  FaultHostFiles counting(host, 0, HostError::none);
  {
    Files registry(counting, drives());
    scenario(registry);
  }
  const int calls = counting.operation_count();
  // Guards the loop: with hardly any calls counted it would pass without testing much.
  ASSERT_GT(calls, 10);
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    // The record file has to be absent again, or its second open, the creating one, would not be
    // made and the numbers would shift.
    disk.remove(at("BBS/Areas.Cfg"));
    // The recorder is shared by all rounds, so its lists are emptied for unclosed to speak of this
    // round alone.
    host.opens.clear();
    host.closes.clear();
    FaultHostFiles faulty(host, n, HostError::device_io);
    {
      Files registry(faulty, drives());
      // The failure's text is not looked at, as it differs with the call that fails; what matters
      // here is that nothing stays open.
      failure_of([&] { scenario(registry); });
      EXPECT_EQ(testing::open_count(registry), 0u);
    }
    // Every handle the host gave out was closed again.
    EXPECT_EQ(host.unclosed(), "");
    EXPECT_EQ(disk.open_handles(), 0u);
  }
}

TEST_F(FilesTest, PendingInterruptUnwindsAtTheNextOperation) {
  write("BBS/main.cfg", "x");
  EXPECT_EXIT(
      {
        install_interrupt_handlers();
        std::raise(SIGTERM);
        try {
          files.open_record_file("main.cfg", Site::system_file);
        } catch (const Interrupted& interrupted) {
          // The file exists, so an open that missed the signal would succeed and end with 5. The
          // empty list shows that the signal was noticed before the host was asked to open
          // anything.
          std::_Exit(interrupted.signal_number() == SIGTERM && host.opens.empty() ? 3 : 4);
        }
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zephlist
