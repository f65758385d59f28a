/*
 * Splits the command tail into directory and phone number, and runs the usage screen for a tail
 * that cannot be split. The screen repeats its prompt until usage_line_accepted takes the typed
 * line.
 */
#include "run/command_line.h"

#include "dos/ascii_case.h"
#include "dos/console.h"

namespace zephlist {

std::optional<CommandLineValues> parse_command_tail(std::string_view tail) {
  std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  const std::string text = ascii_upper(tail.substr(start));

  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  CommandLineValues values;
  // The backslash is added even after one already typed: "c:\files\" gives "C:\FILES\\".
  values.target_dir = text.substr(0, blank) + "\\";
  values.listing_path = values.target_dir + "QCFILE.DIR";
  // Starts right after the first blank, so a second blank stays in the number. With nothing after
  // the blank, the position equals the size and substr gives "".
  values.phone = text.substr(blank + 1, longest_phone);
  return values;
}

bool usage_line_accepted(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return true;
  line.remove_prefix(start);
  // Outside quotes a comma would make a second value, so the line is refused.
  if (line.front() != '"') return line.find(',') == std::string_view::npos;
  const std::size_t closing = line.find('"', 1);
  // An unclosed quote takes in the rest of the line, commas included.
  if (closing == std::string_view::npos) return true;
  return line.find_first_not_of(" \t", closing + 1) == std::string_view::npos;
}

void show_usage(Console& console) {
  static constexpr std::string_view lines[] = {
      "Command line error in directory name and/or phone number",
      "",
      "Format is:",
      "ZEPHLIST.EXE drive\\path phonenumber",
      "",
      " drive\\path is the path to a FREQable file sub-directory",
      " and phonenumber is the complete number for your BBS",
      "",
      "Press <ENTER> to abort",
  };
  for (std::string_view line : lines) console.write_line(line);
  for (;;) {
    console.write_text("? ");
    // The line's content is not used. At the end of input read_line throws, which also ends the
    // loop.
    if (usage_line_accepted(console.read_line())) return;
    console.write_line("Redo from start");
  }
}

}  // namespace zephlist
