#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zephlist {

class Console;

struct CommandLineValues {
  std::string target_dir;
  std::string listing_path;
  std::string phone;
};

inline constexpr std::size_t longest_phone = 18;

// The directory and telephone number from the command tail: leading blanks
// skipped, a-z upper-cased, split at the first blank (code 32 only). No blank
// means the usage screen: nullopt.
std::optional<CommandLineValues> parse_command_tail(std::string_view tail);

// Shows the usage screen and prompts until a line is accepted.
void show_usage(Console& console);

// Whether the line typed at the usage prompt is taken (else "Redo from start").
bool usage_line_accepted(std::string_view line);

}  // namespace zephlist
