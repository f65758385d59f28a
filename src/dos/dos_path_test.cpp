#include "dos/dos_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zephlist {
namespace {

struct PathCase {
  std::string text;
  // nullopt: refused as "Bad file name".
  std::optional<DosPath> expected;
};

DosPath on(char drive, std::vector<std::string> components, bool null_device = false) {
  return {drive, std::move(components), null_device};
}

// The current directory is C:\BBS\DATA throughout.
const std::vector<std::string> current_dir{"BBS", "DATA"};

TEST(ParseDosPath, AcceptedPaths) {
  const PathCase cases[] = {
      {"syspaths.cfg", on('C', {"BBS", "DATA", "syspaths.cfg"})},
      {"C:\\FILES\\QCFILE.DIR", on('C', {"FILES", "QCFILE.DIR"})},
      {"c:/files//qcfile.dir", on('C', {"files", "qcfile.dir"})},
      {"\\bbs.log", on('C', {"bbs.log"})},
      {"\\\\", on('C', {})},
      {"C:\\", on('C', {})},
      // X: without a separator: the current directory on the current drive,
      // the root of any other.
      {"C:bbs.log", on('C', {"BBS", "DATA", "bbs.log"})},
      {"d:bbs.log", on('D', {"bbs.log"})},
      {"Z:\\X\\Y\\", on('Z', {"X", "Y"})},
      {".\\x", on('C', {"BBS", "DATA", ".", "x"})},
      // Dots stay for the resolver, which applies them to what exists.
      {"..\\LOGS\\bbs.log", on('C', {"BBS", "DATA", "..", "LOGS", "bbs.log"})},
      {"C:\\A\\.\\B\\..\\C", on('C', {"A", ".", "B", "..", "C"})},
      {"D:..\\x", on('D', {"..", "x"})},
      {"..", on('C', {"BBS", "DATA", ".."})},
      // Blanks, high bytes and long names are ordinary.
      {"MY FILE.TXT", on('C', {"BBS", "DATA", "MY FILE.TXT"})},
      {"\x80\xFF.DAT", on('C', {"BBS", "DATA", "\x80\xFF.DAT"})},
      {"C:\\LONGDIRECTORYNAME\\A.B.C~!@#$%^&()-_{}'`", on('C', {"LONGDIRECTORYNAME", "A.B.C~!@#$%^&()-_{}'`"})},
      {"C:\\" + std::string(124, 'x'), on('C', {std::string(124, 'x')})},  // 127 characters
      // The null device, with or without colon or extension, in any case.
      {"NUL", on('C', {"BBS", "DATA", "NUL"}, true)},
      {"nul:", on('C', {"BBS", "DATA", "nul"}, true)},
      {"C:\\TEMP\\Nul.Txt", on('C', {"TEMP", "Nul.Txt"}, true)},
      {"NUL.TXT:", on('C', {"BBS", "DATA", "NUL.TXT"}, true)},
      {"C:NUL", on('C', {"BBS", "DATA", "NUL"}, true)},
      {"NULL", on('C', {"BBS", "DATA", "NULL"})},
      {"NUL\\x", on('C', {"BBS", "DATA", "NUL", "x"})},
      {"NUL\\..", on('C', {"BBS", "DATA", "NUL", ".."})},
  };
  for (const PathCase& c : cases) {
    const auto result = parse_dos_path(c.text, 'C', current_dir);
    ASSERT_TRUE(std::holds_alternative<DosPath>(result)) << c.text;
    const DosPath& path = std::get<DosPath>(result);
    EXPECT_EQ(path, *c.expected) << c.text;
  }
}

TEST(ParseDosPath, RefusedAsBadFileName) {
  std::vector<std::string> texts = {
      "",
      "C:",
      "c:",                            // nothing named
      "C:\\" + std::string(125, 'x'),  // 128 characters
      std::string("A\0B", 3),
      "A\x01",
      "\x1F",
      "A\tB",
      "LINE\r\n",
      "*.DAT",
      "A?",
      "\"A\"",
      "A+B",
      "A,B",
      "A;B",
      "<A",
      "A=B",
      ">A",
      "[A]",
      "A|B",
      // Colons out of place, drive letters that are not A..Z.
      "C:\\A:B",
      "AB:",
      ":X",
      "C::",
      "C:X:",
      "1:\\X",
      "@:X",
      "[:X",
      "\x80:X",
      "C:\\NUL:\\X",
      "NUL:X",
      "FILE:",
      // Empty names before the first dot.
      ".DAT",
      "C:\\.profile",
      "...",
      "C:\\A\\...\\B",
      "..\\.X",
  };
  for (const std::string& text : texts) {
    const auto result = parse_dos_path(text, 'C', current_dir);
    ASSERT_TRUE(std::holds_alternative<FailureKind>(result)) << text;
    EXPECT_EQ(std::get<FailureKind>(result), FailureKind::bad_file_name) << text;
  }
}

TEST(ParseDosPath, RelativeToTheGivenCurrentDrive) {
  const auto result = parse_dos_path("X.DAT", 'D', {"AREAS"});
  ASSERT_TRUE(std::holds_alternative<DosPath>(result));
  EXPECT_EQ(std::get<DosPath>(result), on('D', {"AREAS", "X.DAT"}));
  const auto other = parse_dos_path("C:X.DAT", 'D', {"AREAS"});
  ASSERT_TRUE(std::holds_alternative<DosPath>(other));
  EXPECT_EQ(std::get<DosPath>(other), on('C', {"X.DAT"}));
}

}  // namespace
}  // namespace zephlist
