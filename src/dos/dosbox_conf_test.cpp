/*
 * Feeds configuration text straight to dosbox_mounts and compares the resulting map of drive
 * letters, or the refusal message, with what is expected; no file is read. Texts that should parse
 * under POSIX rules go through mounts_of, which turns a refusal into a test failure. Tests of
 * refusals and of Windows folders call dosbox_mounts themselves, because they need the message or
 * another home and syntax.
 */
#include "dos/dosbox_conf.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

const std::optional<std::string> home = "/home/sysop";

// A refusal is recorded with ADD_FAILURE, since gtest's ASSERT macros cannot be used in a function
// that returns a value. The empty map returned then lets the caller's comparison run on.
DosboxMounts mounts_of(std::string_view text) {
  auto result = dosbox_mounts(text, home);
  if (const std::string* message = std::get_if<std::string>(&result)) ADD_FAILURE() << *message;
  return std::get_if<DosboxMounts>(&result) != nullptr ? std::get<DosboxMounts>(result) : DosboxMounts{};
}

TEST(DosboxConf, MountLinesOfTheAutoexecSectionOnly) {
  // The value after -label or -size is consumed with its option, so "FILES" is not counted as a
  // second folder.
  const DosboxMounts mounts = mounts_of(
      "# dosbox.conf\r\n"
      "[sdl]\r\n"
      "fullscreen=false\r\n"
      "mount x /not/here\r\n"
      "[AutoExec]\r\n"
      "# mount y /commented/out\r\n"
      "% mount y /commented/out\r\n"
      "  MOUNT C /srv/bbs/c  \r\n"
      "@mount d: \"/srv/my bbs/d\" -t dir -freesize 1024\r\n"
      "mount -t floppy a /srv/floppy\r\n"
      "Mount E ~/files -label FILES -size 512,127,16383,4031\r\n"
      "mount f ~\r\n"
      "rem mount g /rem/line\r\n"
      "mountx h /other/program\r\n"
      "mount\r\n"
      "MOUNT -CD\r\n"
      "c:\r\n"
      "cd \\BBS\r\n"
      "[other]\r\n"
      "mount i /after/autoexec\n");
  // A bare ~ becomes the home folder with nothing appended, so F has no trailing slash.
  EXPECT_EQ(mounts, (DosboxMounts{{'A', "/srv/floppy"},
                                  {'C', "/srv/bbs/c"},
                                  {'D', "/srv/my bbs/d"},
                                  {'E', "/home/sysop/files"},
                                  {'F', "/home/sysop"}}));
}

TEST(DosboxConf, DrivesTheProgramCannotWriteAreLeftOut) {
  // The imgmount line is skipped as another command, while e, f and g are parsed and hold their
  // letters without a folder.
  const DosboxMounts mounts = mounts_of(
      "[autoexec]\n"
      "imgmount d /srv/cd/games.iso -t iso\n"
      "mount e /media/cdrom -t cdrom -usecd 0 -ioctl\n"
      "mount f /srv/iso-folder -t iso\n"
      "mount g /srv/archive -ro\n"
      "mount h /srv/h\n");
  EXPECT_EQ(mounts, (DosboxMounts{{'H', "/srv/h"}}));
}

TEST(DosboxConf, ALetterKeepsItsFirstMountUntilUnmounted) {
  // The cdrom takes E although it never reaches the result, so the next mount of E is ignored.
  // Only after -u e can the last line claim the letter.
  const DosboxMounts mounts = mounts_of(
      "[autoexec]\n"
      "mount c /first\n"
      "mount c /second\n"
      "mount e /media/cdrom -t cdrom\n"
      "mount e /not/over/the/cdrom\n"
      "mount d /gone\n"
      "mount -u d\n"
      "mount -u e\n"
      "mount e /after/unmount\n");
  EXPECT_EQ(mounts, (DosboxMounts{{'C', "/first"}, {'E', "/after/unmount"}}));
}

TEST(DosboxConf, UnusableMountLinesAreNamed) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"mount c /srv/my bbs", "more than one folder (put a folder holding blanks in double quotes)"},
      {"mount c \"/srv/my bbs", "a double quote is not closed"},
      {"mount c", "no folder after the drive letter"},
      {"mount -t dir", "no drive letter"},
      {"mount cc /srv", "cc is not a drive letter"},
      {"mount 1 /srv", "1 is not a drive letter"},
      {"mount c bbs", "relative folder (DOSBox takes it from where it was started; write it in full)"},
      {"mount c .", "relative folder (DOSBox takes it from where it was started; write it in full)"},
      {"mount c ~sysop/bbs", "~name is not supported (write the folder in full)"},
      {"mount c /srv -t", "option -t without its value"},
      {"mount c /srv -t overlay", "overlay mounts are not supported"},
      {"mount c /srv -t hdd", "unknown mount type hdd"},
      {"mount c /srv -nocachedir", "unknown option -nocachedir"},
      {"mount -u c d", "mount -u takes only the drive letter"},
  };
  for (const auto& c : cases) {
    const auto result = dosbox_mounts(std::string("[autoexec]\nmount d /ok\n") + c.line + "\r\nmount e /ok\n", home);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.line;
    EXPECT_EQ(std::get<std::string>(result), std::string("line 3: ") + c.reason + ": " + c.line);
  }
  // Without a home folder, ~ cannot be expanded.
  EXPECT_EQ(dosbox_mounts("[autoexec]\nmount c ~/bbs\n", std::nullopt),
            (std::variant<DosboxMounts, std::string>(
                "line 2: ~ names the home folder, but HOME is not set: mount c ~/bbs")));
}

TEST(DosboxConf, AQuotedLineShowsControlBytesAsCaretsAndFitsTheScreen) {
  const std::string long_line = "mount c /srv -x" + std::string(100, 'y');
  const auto result = dosbox_mounts("[autoexec]\nmount c /srv -\x1b[2J\x7f\n" + long_line + "\n", home);
  // Only the quoted line is in caret notation here; the reason still holds the raw bytes, which
  // with_dosbox_drives converts when it builds its own message.
  EXPECT_EQ(std::get<std::string>(result), "line 2: unknown option -\x1b[2J\x7f: mount c /srv -^[[2J^?");
  const auto cut = dosbox_mounts("[autoexec]\n" + long_line + "\n", home);
  // The 80-column limit applies to the quoted line alone: its 115 characters are cut, while the
  // reason keeps the whole option.
  EXPECT_EQ(std::get<std::string>(cut),
            "line 2: unknown option -x" + std::string(100, 'y') + ": " + long_line.substr(0, 80));
}

// A Windows DOSBox names Windows folders: a drive letter or a share, either
// slash, and ~ with a backslash too.
TEST(DosboxConf, WindowsFolders) {
  const auto result = dosbox_mounts(
      "[autoexec]\r\n"
      "mount c \"C:\\DOSBox\\c drive\"\r\n"
      "mount d d:/files\r\n"
      "mount e \\\\server\\share\r\n"
      "mount f ~\\bbs\r\n",
      "C:\\Users\\Sysop", HostSyntax::windows);
  ASSERT_TRUE(std::holds_alternative<DosboxMounts>(result)) << std::get<std::string>(result);
  EXPECT_EQ(std::get<DosboxMounts>(result), (DosboxMounts{{'C', "C:\\DOSBox\\c drive"},
                                                          {'D', "d:/files"},
                                                          {'E', "\\\\server\\share"},
                                                          {'F', "C:\\Users\\Sysop\\bbs"}}));
  // None of these names a drive or a share. "/srv/bbs" would be absolute under POSIX, so the
  // syntax argument decides its refusal.
  for (const char* relative : {"mount c dosbox\\c", "mount c \\dosbox\\c", "mount c /srv/bbs"}) {
    const auto refused =
        dosbox_mounts(std::string("[autoexec]\n") + relative + "\n", std::nullopt, HostSyntax::windows);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << relative;
    EXPECT_NE(std::get<std::string>(refused).find("relative folder"), std::string::npos) << relative;
  }
}

}  // namespace
}  // namespace zephlist
