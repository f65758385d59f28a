/*
 * Checks the packaging stage by the command lines it starts, the text it shows and the failures it
 * throws, with a starter that records commands instead of running them. PackageRun prepares a
 * configured fixture and a standard context; a test then adjusts the context, runs the stage and
 * compares what the starter, the files and the transcript hold. Since no archiver runs here, no
 * archive is updated, and the stage's returned reason is not examined.
 */
#include "stages/package.h"

#include <gtest/gtest.h>

#include "support/failure_of.h"
#include "support/internals.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::failure_of;
using testing::RunFixture;

constexpr std::string_view description_file =
    "Harbour Light BBS 555-0199\r\n"
    " \r\n"
    "The file QCFILE.ZIP contains a directory\r\n"
    "of all files available for download using\r\n"
    "NARV Quillcourt FREQ.  The directory file\r\n"
    "QCFILE.DIR is in ASCII text.\r\n"
    " \r\n"
    "                           ZEPHLIST 3.00\r\n";

// Must stay where it was built: the starter's hook holds a pointer to this object, so a copy or
// move would leave the hook looking at the wrong one. Changes made to context and description_host
// after construction still count, because they are read when the stage runs.
struct PackageRun {
  RunFixture fixture;
  RunContext context = RunFixture::standard_context();
  std::string description_seen;
  std::string description_host = "BBS/WORK/FILE_ID.DIZ";
  PackageRun() {
    fixture.write_standard_config();
    fixture.starter.on_run = [this](const std::vector<std::string>& call) {
      // The description is a temporary file, so its text is caught at the moment the archiver is
      // started for it.
      if (call.back().starts_with("PKZIP C:")) description_seen = fixture.read(description_host);
      // One file is open while the comment command runs and none during the others, so a handle
      // left open by an earlier step would show here.
      EXPECT_EQ(testing::open_count(fixture.files()), call.back().starts_with("PKZIP -z") ? 1u : 0u);
    };
  }
};

TEST(Package, PlainRunWithAComment) {
  PackageRun run;
  // One byte is content enough, even the DOS end-of-file character, so the fourth command is
  // started.
  run.fixture.write("BBS/TEXT/ZIPCOMNT.TXT", "\x1a");
  run_package_stage(run.fixture.platform(), run.context, {});
  EXPECT_EQ(run.fixture.starter.command_lines(),
            (std::vector<std::string>{
                "PKZIP C:\\FILES\\QCFILE.ZIP C:\\BBS\\WORK\\FILE_ID.DIZ >NUL:",
                "DEL C:\\BBS\\WORK\\FILE_ID.DIZ",
                "PKZIP -a C:\\FILES\\QCFILE.ZIP C:\\FILES\\QCFILE.DIR >NUL:",
                "PKZIP -z C:\\FILES\\QCFILE.ZIP < C:\\BBS\\TEXT\\ZIPCOMNT.TXT >NUL:",
            }));
  EXPECT_EQ(run.fixture.starter.programs.front(), "/zcommand");
  // The program, /C, and then the whole command line as a single argument.
  EXPECT_EQ(run.fixture.starter.started.front().size(), 3u);
  EXPECT_EQ(run.fixture.starter.started.front()[1], "/C");
  EXPECT_EQ(run.description_seen, description_file);
  EXPECT_EQ(run.fixture.read("BBS/TEXT/ZIPCOMNT.TXT"), "\x1a");
  EXPECT_EQ(run.fixture.transcript(),
            "Building output files\n"
            "Creating PKZIP command strings\n"
            "\n"
            "Compressing C:\\FILES\\QCFILE.DIR and creating C:\\FILES\\QCFILE.ZIP\n"
            "\n"
            "Checking C:\\BBS\\TEXT\\ZIPCOMNT.TXT\n"
            "C:\\BBS\\TEXT\\ZIPCOMNT.TXT found\n"
            "Updating C:\\FILES\\QCFILE.ZIP with C:\\BBS\\TEXT\\ZIPCOMNT.TXT\n");
  EXPECT_EQ(testing::open_count(run.fixture.files()), 0u);
}

TEST(Package, MissingCommentFileIsCreatedAndNoCommentSet) {
  PackageRun run;
  run_package_stage(run.fixture.platform(), run.context, {});
  // Two PKZIP calls and the DEL. The -z call is left out because the comment file was created
  // empty.
  EXPECT_EQ(run.fixture.starter.started.size(), 3u);
  EXPECT_TRUE(run.fixture.exists("BBS/TEXT/ZIPCOMNT.TXT"));
  EXPECT_EQ(run.fixture.read("BBS/TEXT/ZIPCOMNT.TXT"), "");
  EXPECT_NE(run.fixture.transcript().find("C:\\BBS\\TEXT\\ZIPCOMNT.TXT not found or has 0 bytes\n"),
            std::string::npos);
}

// The shown lines break before the file name, not inside it. Up to the last directory the first
// has 72 characters, and QCFILE.ZIP would make it 82; the second has 69, and ZIPCOMNT.TXT would
// make it 81. Both pass 80 columns.
TEST(Package, LongLinesBreakBetweenTheirPieces) {
  PackageRun run;
  run.context.target_dir = "C:\\FREQ\\FILESDIRX\\";
  // The listing's path is held apart from target_dir, so the two have to be changed together.
  run.context.listing_path = "C:\\FREQ\\FILESDIRX\\QCFILE.DIR";
  run.context.text_dir = "C:\\BBS\\TEXTFILES\\COMMENTS\\";
  run.fixture.make_dir("BBS/TEXTFILES/COMMENTS");
  run.fixture.write("BBS/TEXTFILES/COMMENTS/ZIPCOMNT.TXT", "comment");
  run_package_stage(run.fixture.platform(), run.context, {});
  const std::string& transcript = run.fixture.transcript();
  EXPECT_NE(transcript.find("Compressing C:\\FREQ\\FILESDIRX\\QCFILE.DIR and creating C:\\FREQ\\FILESDIRX\\\n"
                            "QCFILE.ZIP\n"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("Updating C:\\FREQ\\FILESDIRX\\QCFILE.ZIP with C:\\BBS\\TEXTFILES\\COMMENTS\\\n"
                            "ZIPCOMNT.TXT\n"),
            std::string::npos)
      << transcript;
}

TEST(Package, BlankWorkDirectoryUsesTheDriveRoot) {
  PackageRun run;
  // Joined with the name this gives \FILE_ID.DIZ, which lies at the top of the fixture's drive;
  // description_host therefore has no folder in it.
  run.context.work_dir = "\\";
  run.description_host = "FILE_ID.DIZ";
  run_package_stage(run.fixture.platform(), run.context, {});
  const auto lines = run.fixture.starter.command_lines();
  EXPECT_EQ(lines[0], "PKZIP C:\\FILES\\QCFILE.ZIP \\FILE_ID.DIZ >NUL:");
  EXPECT_EQ(lines[1], "DEL \\FILE_ID.DIZ");
  EXPECT_EQ(run.description_seen, description_file);
}

// The refusal comes at the command that is too long, after the ones before it have been started.
// With the 45-character target the first PKZIP line has 91 characters and passes, but the -a line
// names the directory twice: 9 + 55 + 1 + 55 + 6 = 126. With the 80-character target the first
// line already reaches 126: 6 + 90 + 1 + 23 + 6.
TEST(Package, OverlongCommandLinesAreRefused) {
  struct Case {
    std::string target_dir;
    std::string work_dir;
    std::size_t commands_run;
    const char* refused;
  };
  const std::string target_45 = "C:\\" + std::string(41, 'T') + "\\";  // 45 characters
  const Case cases[] = {
      {target_45, "C:\\BBS\\WORK\\", 2, "Illegal function call at 0053:0008"},
      {"C:\\" + std::string(76, 'T') + "\\", "C:\\BBS\\WORK\\", 0, "Illegal function call at 0051:0008"},
  };
  for (const Case& c : cases) {
    PackageRun run;
    run.context.target_dir = c.target_dir;
    run.context.listing_path = c.target_dir + "QCFILE.DIR";
    EXPECT_EQ(failure_of([&] { run_package_stage(run.fixture.platform(), run.context, {}); }), c.refused);
    EXPECT_EQ(run.fixture.starter.started.size(), c.commands_run);
    EXPECT_TRUE(run.fixture.exists("BBS/WORK/FILE_ID.DIZ"));  // DEL is only recorded here
  }
}

// A blank separates arguments on a command line, so such a path would arrive in two pieces. The
// work directory is named in the first command, the text directory not before the fourth, which is
// why three commands are started ahead of that refusal.
TEST(Package, CommandLinesNamingADirectoryWithABlankAreRefused) {
  struct Case {
    std::string work_dir;
    std::string text_dir;
    std::string comment;
    std::size_t commands_run;
    std::string refused_at;  // empty: the stage ends normally
  };
  const Case cases[] = {
      {"C:\\BBS\\MY WORK\\", "C:\\BBS\\TEXT\\", "comment", 0, "0051:0008"},
      {"C:\\BBS\\WORK\\", "C:\\BBS\\MY TEXT\\", "comment", 3, "0054:0008"},
      // No comment: the text directory's command line is never made.
      {"C:\\BBS\\WORK\\", "C:\\BBS\\MY TEXT\\", "", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work_dir + " " + c.text_dir);
    PackageRun run;
    run.context.work_dir = c.work_dir;
    run.context.text_dir = c.text_dir;
    run.fixture.make_dir("BBS/MY WORK");
    run.fixture.make_dir("BBS/MY TEXT");
    run.fixture.write("BBS/MY TEXT/ZIPCOMNT.TXT", c.comment);
    // The usual text directory gets the same comment, so the content does not depend on which of
    // the two a row names.
    run.fixture.write("BBS/TEXT/ZIPCOMNT.TXT", c.comment);
    // Stays empty when nothing is thrown, which is what the last row expects.
    std::string refused_at;
    try {
      run_package_stage(run.fixture.platform(), run.context, {});
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::illegal_function_call);
      refused_at = code_location_text(failure.where());
    }
    EXPECT_EQ(refused_at, c.refused_at);
    const auto lines = run.fixture.starter.command_lines();
    EXPECT_EQ(lines.size(), c.commands_run);
    // The refused line must not have reached the starter at all.
    for (const std::string& line : lines) EXPECT_EQ(line.find("MY"), std::string::npos) << line;
  }
}

TEST(Package, InterpreterThatCannotStart) {
  // Offset 0007 stands for a command that could not be started, where 0008 above stood for a
  // refused line. Lack of memory keeps its own message, while a missing interpreter is reported as
  // an illegal function call.
  const std::pair<HostError, const char*> cases[] = {{HostError::not_found, "Illegal function call at 0051:0007"},
                                                     {HostError::out_of_memory, "Out of memory at 0051:0007"}};
  for (const auto& [error, report] : cases) {
    PackageRun run;
    run.fixture.starter.result = error;
    EXPECT_EQ(failure_of([&] { run_package_stage(run.fixture.platform(), run.context, {}); }), report);
  }
}

TEST(Package, MissingDirectories) {
  struct Case {
    std::string work_dir;
    std::string text_dir;
    const char* report;
    bool checking_shown;
  };
  // A missing work directory fails at 0040 and a missing text directory at 0041, both before the
  // Checking line is shown.
  const Case cases[] = {
      {"C:\\NOWORK\\", "C:\\BBS\\TEXT\\", "Path not found at 0040:0001", false},
      {"C:\\BBS\\WORK\\", "C:\\NOTEXT\\", "Path not found at 0041:0001", false},
  };
  for (const Case& c : cases) {
    PackageRun run;
    run.context.work_dir = c.work_dir;
    run.context.text_dir = c.text_dir;
    EXPECT_EQ(failure_of([&] { run_package_stage(run.fixture.platform(), run.context, {}); }), c.report);
    EXPECT_EQ(run.fixture.transcript().find("Checking") != std::string::npos, c.checking_shown);
  }
}

}  // namespace
}  // namespace zephlist
