#include "platform/path_resolver.h"

#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/dos_path.h"

namespace zephlist {

namespace {

// Directories are held without a trailing slash, the host root as "".
std::string joined(const std::string& directory, const std::string& name) { return directory + '/' + name; }
std::string host_text(const std::string& directory) { return directory.empty() ? "/" : directory; }

}  // namespace

std::variant<std::string, FailureKind> PathResolver::lookup(const std::string& directory, const std::string& name) {
  const std::string host_name = host_name_of(name, drives_.syntax);
  if (host_.entry_kind(joined(directory, host_name)) != HostFiles::EntryKind::none) return host_name;
  const auto listed = host_.list_directory(host_text(directory));
  if (!listed.ok()) return failure_from_host_error(listed.error(), Operation::open);
  // Entries are matched by their DOS names; a host name that DOS cannot spell
  // matches nothing. Names that differ only in ASCII case come in the same
  // order in both spellings, so the host's order serves for the tie-break.
  std::vector<std::string> dos_names;
  std::vector<const std::string*> host_names;
  for (const std::string& entry : listed.value()) {
    if (auto dos_name = dos_name_of(entry, drives_.syntax)) {
      dos_names.push_back(std::move(*dos_name));
      host_names.push_back(&entry);
    }
  }
  const std::string* match = matching_entry(dos_names, name);
  return match != nullptr ? *host_names[static_cast<std::size_t>(match - dos_names.data())] : host_name;
}

std::variant<HostPath, FailureKind> PathResolver::resolve(std::string_view dos_path) {
  const auto parsed = parse_dos_path(dos_path, drives_.current_drive, drives_.current_dir);
  if (const FailureKind* kind = std::get_if<FailureKind>(&parsed)) return *kind;
  const DosPath& path = std::get<DosPath>(parsed);
  if (path.null_device) {
    const std::string device = host_.null_device();
    return HostPath{device.substr(0, device.rfind('/')), device, true};
  }

  const std::optional<std::string>& root = drives_.root(path.drive);
  if (!root) return FailureKind::path_not_found;
  std::string directory = *root;
  if (path.components.empty()) return HostPath{host_text(directory), host_text(directory)};
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
    auto entry = lookup(directory, path.components[i]);
    if (const FailureKind* kind = std::get_if<FailureKind>(&entry)) return *kind;
    directory = joined(directory, std::get<std::string>(entry));
    if (host_.entry_kind(directory) != HostFiles::EntryKind::directory) return FailureKind::path_not_found;
  }
  auto entry = lookup(directory, path.components.back());
  if (const FailureKind* kind = std::get_if<FailureKind>(&entry)) return *kind;
  return HostPath{host_text(directory), joined(directory, std::get<std::string>(entry))};
}

}  // namespace zephlist
