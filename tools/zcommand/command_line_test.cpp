/*
 * Checks the two parsing functions with tables of input and expected result, without files or
 * streams. Whole ParsedCommand values are compared, so a case also fails on a stray word or a
 * wrong append flag, not just on the part it is about.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

using Words = std::vector<std::string>;

// The expected fields stand in the order words, input, output, append; {} for a stream means it is
// not redirected, and {} for the whole command means a blank line.
struct Case {
  std::string_view line;
  ParsedCommand expected;
};

TEST(ParseCommandLine, SplitsWordsAndRedirections) {
  const Case cases[] = {
      {"PKZIP C:\\FILES\\QCFILE.ZIP C:\\BBS\\WORK\\FILE_ID.DIZ >NUL:",
       {Words{"PKZIP", "C:\\FILES\\QCFILE.ZIP", "C:\\BBS\\WORK\\FILE_ID.DIZ"}, {}, "NUL:", false}},
      {"PKZIP -z C:\\FILES\\QCFILE.ZIP < C:\\BBS\\TEXT\\ZIPCOMNT.TXT >NUL:",
       {Words{"PKZIP", "-z", "C:\\FILES\\QCFILE.ZIP"}, "C:\\BBS\\TEXT\\ZIPCOMNT.TXT", "NUL:", false}},
      {"DEL \\FILE_ID.DIZ", {Words{"DEL", "\\FILE_ID.DIZ"}, {}, {}, false}},
      // Blanks around the signs, tabs, runs of blanks, signs glued to words.
      {"  cmd\targ   >   out.txt  ", {Words{"cmd", "arg"}, {}, "out.txt", false}},
      {"cmd<in>out", {Words{"cmd"}, "in", "out", false}},
      {"cmd >>log.txt", {Words{"cmd"}, {}, "log.txt", true}},
      {"cmd >> log.txt arg", {Words{"cmd", "arg"}, {}, "log.txt", true}},
      {"<in cmd arg", {Words{"cmd", "arg"}, "in", {}, false}},
      // The later redirection of a stream wins.
      {"cmd >a >>b <c <d", {Words{"cmd"}, "d", "b", true}},
      {"cmd >>a >b", {Words{"cmd"}, {}, "b", false}},
      // No other metacharacters: pipes, separators, quotes and variables are text.
      {"echo a|b & c; $HOME `id` \"x y\" 'z' %PATH% *.*",
       {Words{"echo", "a|b", "&", "c;", "$HOME", "`id`", "\"x", "y\"", "'z'", "%PATH%", "*.*"}, {}, {}, false}},
      {"cmd \xB0\xB1\xB2 \x1B[1m", {Words{"cmd", "\xB0\xB1\xB2", "\x1B[1m"}, {}, {}, false}},
      // No command.
      {"", {}},
      {" \t ", {}},
      {">NUL", {Words{}, {}, "NUL", false}},
  };
  for (const Case& c : cases) {
    const auto result = parse_command_line(c.line);
    // Ends the test at a refused line, because std::get on the next line would throw if the result
    // held an error.
    ASSERT_TRUE(std::holds_alternative<ParsedCommand>(result)) << c.line;
    EXPECT_EQ(std::get<ParsedCommand>(result), c.expected) << c.line;
  }
}

TEST(ParseCommandLine, RefusesARedirectionWithoutAFileName) {
  // The name may be missing at the end of the line, after blanks only, or because another sign
  // follows: "cmd >><in" reads ">>" as one sign and then meets "<" where the name should start.
  for (std::string_view line : {"cmd >", "cmd >>", "cmd <", "cmd > ", "cmd < >out", "cmd >><in", "cmd >\t"}) {
    EXPECT_EQ(parse_command_line(line),
              (std::variant<ParsedCommand, CommandLineError>{CommandLineError::missing_file_name}))
        << line;
  }
}

TEST(LineAfterSlashC, TakesTheLineAfterTheSwitch) {
  const struct {
    std::string_view tail;
    // An empty string and nullopt differ: "/C" alone gives an empty line to run, while nullopt
    // means the switch was not there.
    std::optional<std::string> line;
  } cases[] = {
      {"/C PKZIP -a Q.ZIP", "PKZIP -a Q.ZIP"},
      {" \t/c\t DEL X  ", "DEL X  "},  // blanks before and after the switch go, the line keeps its own
      {"/C", ""},
      {"/C ", ""},
      // Not called with /C.
      {"", std::nullopt},
      {"/", std::nullopt},
      {"/K DIR", std::nullopt},
      {"/CDIR", std::nullopt},
      {"DIR /C", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(line_after_slash_c(c.tail), c.line) << c.tail;
}

}  // namespace
}  // namespace zephlist
