#include "dos/host_path.h"

namespace zephlist {

namespace {

std::string_view separators(HostSyntax syntax) { return syntax == HostSyntax::windows ? "/\\" : "/"; }

}  // namespace

std::string_view host_folder(std::string_view path, HostSyntax syntax) {
  const std::size_t separator = path.find_last_of(separators(syntax));
  if (separator == std::string_view::npos) return {};
  return path.substr(0, separator == 0 ? 1 : separator);
}

std::string_view host_name(std::string_view path, HostSyntax syntax) {
  const std::size_t separator = path.find_last_of(separators(syntax));
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string host_joined(std::string_view folder, std::string_view name, HostSyntax syntax) {
  std::string joined(folder);
  if (!folder.empty() && separators(syntax).find(folder.back()) == std::string_view::npos) joined += '/';
  joined += name;
  return joined;
}

}  // namespace zephlist
