#include "dos/dos_path.h"

#include <algorithm>

#include "dos/ascii_case.h"

namespace zephlist {

namespace {

constexpr std::size_t longest_path = 127;
constexpr std::string_view refused_characters = "*?\"+,;<=>[]|";

bool is_separator(char c) { return c == '\\' || c == '/'; }

// NUL, NUL.EXT, in any letter case.
bool names_null_device(std::string_view component) {
  const std::string_view name = component.substr(0, component.find('.'));
  return equal_ignoring_case(name, "NUL");
}

}  // namespace

std::variant<DosPath, FailureKind> parse_dos_path(std::string_view text, char current_drive,
                                                  const std::vector<std::string>& current_dir) {
  if (text.size() > longest_path) return FailureKind::bad_file_name;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || refused_characters.find(c) != std::string_view::npos)
      return FailureKind::bad_file_name;
  }

  DosPath path;
  path.drive = current_drive;
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char letter = ascii_upper(rest[0]);
    if (letter < 'A' || letter > 'Z') return FailureKind::bad_file_name;
    path.drive = letter;
    rest.remove_prefix(2);
  }
  // A device name may carry a colon, as in "NUL:"; any other colon is out of place.
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos) {
    if (colon + 1 != rest.size()) return FailureKind::bad_file_name;
    rest.remove_suffix(1);
    const std::size_t separator = rest.find_last_of("\\/");
    const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    if (!names_null_device(rest.substr(start))) return FailureKind::bad_file_name;
  }

  // Nothing to name, not even a directory: "" or "C:".
  if (rest.empty()) return FailureKind::bad_file_name;

  const bool absolute = is_separator(rest.front());
  if (!absolute && path.drive == current_drive) path.components = current_dir;

  std::string_view last;
  while (!rest.empty()) {
    const auto end = std::find_if(rest.begin(), rest.end(), is_separator);
    const std::string_view component = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
    rest.remove_prefix(component.size());
    if (!rest.empty()) rest.remove_prefix(1);
    if (component.empty()) continue;  // repeated separators count as one
    last = component;
    // "." and ".." stay: they are applied against what exists, so that ".."
    // after a directory that does not exist finds nothing.
    if (component.front() == '.' && component != "." && component != "..")
      return FailureKind::bad_file_name;  // ".DAT", "..."
    path.components.emplace_back(component);
  }
  path.null_device = last != "." && last != ".." && names_null_device(last);
  return path;
}

}  // namespace zephlist
