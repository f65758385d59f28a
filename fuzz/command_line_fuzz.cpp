// The bundled interpreter's command-line parser.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "command_line.h"

namespace {

using zephlist::ParsedCommand;

void check(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// The four bytes listed here are the ones that may never appear inside a word. An empty word fails
// too, because written out it would vanish between blanks.
bool is_word(const std::string& word) { return !word.empty() && word.find_first_of(" \t<>") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto parsed = zephlist::parse_command_line(line);
  if (!std::holds_alternative<ParsedCommand>(parsed)) {
    // Any other result is a refusal, accepted only for a line that holds a redirection sign; a
    // line of plain words and blanks must parse.
    check(line.find_first_of("<>") != std::string_view::npos, "only a redirection can lack its file name");
    return 0;
  }
  const ParsedCommand& command = std::get<ParsedCommand>(parsed);
  std::string written;
  for (const std::string& word : command.words) {
    check(is_word(word), "words are split on blanks and redirection signs");
    // The blank after each word keeps neighbours apart when the text is parsed again. Words copy
    // and a, input x and an appended output y become "copy a <x >>y".
    written += word + " ";
  }
  if (command.input) {
    check(is_word(*command.input), "an input file name is one word");
    written += "<" + *command.input + " ";
  }
  if (command.output) {
    check(is_word(*command.output), "an output file name is one word");
    written += (command.append ? ">>" : ">") + *command.output;
  } else {
    check(!command.append, "appending needs an output");
  }
  if (line.find_first_of("<>") == std::string_view::npos)
    check(!command.input && !command.output, "no redirection without a sign");

  // Written out plainly, the parsed command reads back the same.
  const auto again = zephlist::parse_command_line(written);
  // The alternative is tested before std::get, so a refused second parse breaks the promise
  // instead of throwing.
  check(std::holds_alternative<ParsedCommand>(again) && std::get<ParsedCommand>(again) == command,
        "a command written out reads back the same");
  return 0;
}
