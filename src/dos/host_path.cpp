/*
 * Splits host paths at their last separator and joins a folder to a name, working on the text
 * alone without looking at the disk. The narrow and wide overloads share the templates.
 */
#include "dos/host_path.h"

namespace zephlist {

namespace {

template <typename Char>
std::basic_string_view<Char> separators(HostSyntax syntax) {
  // The Windows view takes its length from the closing NUL, so that must stay last; being static,
  // the array outlives the returned view.
  static constexpr Char both[] = {Char('/'), Char('\\'), Char('\0')};
  return syntax == HostSyntax::windows ? both : std::basic_string_view<Char>(both, 1);
}

template <typename Char>
std::basic_string_view<Char> folder_of(std::basic_string_view<Char> path, HostSyntax syntax) {
  const std::size_t separator = path.find_last_of(separators<Char>(syntax));
  if (separator == path.npos) return {};
  // A separator at index 0 is kept, so "/x" gives "/" and not the empty text that means no folder.
  return path.substr(0, separator == 0 ? 1 : separator);
}

template <typename Char>
std::basic_string_view<Char> name_of(std::basic_string_view<Char> path, HostSyntax syntax) {
  const std::size_t separator = path.find_last_of(separators<Char>(syntax));
  return separator == path.npos ? path : path.substr(separator + 1);
}

}  // namespace

// The result points into path's own characters, so it is valid only as long as they are.
std::string_view host_folder(std::string_view path, HostSyntax syntax) { return folder_of(path, syntax); }
std::wstring_view host_folder(std::wstring_view path, HostSyntax syntax) { return folder_of(path, syntax); }

std::string_view host_name(std::string_view path, HostSyntax syntax) { return name_of(path, syntax); }
std::wstring_view host_name(std::wstring_view path, HostSyntax syntax) { return name_of(path, syntax); }

std::string host_joined(std::string_view folder, std::string_view name, HostSyntax syntax) {
  std::string joined(folder);
  // back() needs a non-empty folder, so emptiness is tested first.
  if (!folder.empty() && separators<char>(syntax).find(folder.back()) == std::string_view::npos) joined += '/';
  joined += name;
  return joined;
}

}  // namespace zephlist
