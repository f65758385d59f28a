/*
 * Turns the interpreter's command tail into a ParsedCommand in two steps: line_after_slash_c
 * strips the switch, and parse_command_line scans the rest once, left to right. A single index is
 * shared with the take_word lambda, which moves it past the word it returns.
 */
#include "command_line.h"

namespace zephlist {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_redirection(char c) { return c == '<' || c == '>'; }
}  // namespace

std::variant<ParsedCommand, CommandLineError> parse_command_line(std::string_view line) {
  ParsedCommand parsed;
  std::size_t i = 0;
  // The word starting at i, up to a blank or a redirection sign.
  auto take_word = [&] {
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i]) && !is_redirection(line[i])) ++i;
    return std::string(line.substr(start, i - start));
  };
  while (i < line.size()) {
    const char c = line[i];
    if (is_blank(c)) {
      ++i;
    } else if (is_redirection(c)) {
      const bool output = c == '>';
      // The bound is checked first, so a ">" that ends the line is not read past.
      const bool append = output && i + 1 < line.size() && line[i + 1] == '>';
      i += append ? 2 : 1;
      while (i < line.size() && is_blank(line[i])) ++i;
      std::string name = take_word();
      // In "cmd < >out" the word after "<" stops at once on ">", so it is empty and the line is
      // refused.
      if (name.empty()) return CommandLineError::missing_file_name;
      if (output) {
        parsed.output = std::move(name);
        parsed.append = append;
      } else {
        parsed.input = std::move(name);
      }
    } else {
      parsed.words.push_back(take_word());
    }
  }
  return parsed;
}

std::optional<std::string> line_after_slash_c(std::string_view tail) {
  while (!tail.empty() && is_blank(tail.front())) tail.remove_prefix(1);
  if (tail.size() < 2 || tail[0] != '/' || (tail[1] != 'C' && tail[1] != 'c')) return std::nullopt;
  tail.remove_prefix(2);
  // "/CDIR" is another word, not the switch.
  if (!tail.empty() && !is_blank(tail.front())) return std::nullopt;
  while (!tail.empty() && is_blank(tail.front())) tail.remove_prefix(1);
  return std::string(tail);
}

}  // namespace zephlist
