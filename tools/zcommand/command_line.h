#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zephlist {

// One command line as the bundled interpreter reads it: the command and its
// arguments split on blanks, and the redirections with their file names as
// written (DOS paths, resolved only when opened).
struct ParsedCommand {
  std::vector<std::string> words;  // empty for a blank line
  std::optional<std::string> input;
  std::optional<std::string> output;
  bool append = false;  // output by ">>"

  bool operator==(const ParsedCommand&) const = default;
};

enum class CommandLineError {
  missing_file_name,  // a redirection sign with no file name after it
};

// Splits a command line. Blanks are space and tab; "<", ">" and ">>" end a
// word and take the next word as their file name, blanks between allowed; a
// later redirection of the same stream replaces an earlier one. Every other
// character is plain text. Pure and total.
std::variant<ParsedCommand, CommandLineError> parse_command_line(std::string_view line);

// The line after "/C" (in either case) in the interpreter's command tail (the
// line normally comes as one argument; several are joined by blanks), or
// nothing when it was not called with /C.
std::optional<std::string> line_after_slash_c(std::string_view tail);

}  // namespace zephlist
