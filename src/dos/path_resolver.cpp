#include "dos/path_resolver.h"

#include <vector>

#include "dos/dos_path.h"
#include "dos/host_path.h"
#include "dos/windows_devices.h"

namespace zephlist {

namespace {

// Directories are held without a trailing slash, the host root as "".
std::string host_text(const std::string& directory) { return directory.empty() ? "/" : directory; }

}  // namespace

std::variant<HostPath, FailureKind> PathResolver::resolve(std::string_view dos_path) {
  const auto parsed = parse_dos_path(dos_path, drives_.current_drive, drives_.current_dir);
  if (const FailureKind* kind = std::get_if<FailureKind>(&parsed)) return *kind;
  const DosPath& path = std::get<DosPath>(parsed);
  if (path.null_device) {
    const std::string device = host_.null_device();
    return HostPath{std::string(host_folder(device, drives_.syntax)), device, true};
  }

  const std::optional<std::string>& root = drives_.root(path.drive);
  if (!root) return FailureKind::path_not_found;
  // The directories from the drive's root down to where the walk stands;
  // every one of them exists.
  std::vector<std::string> walked{*root};
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    const std::string& component = path.components[i];
    if (component == ".") continue;
    if (component == "..") {
      if (walked.size() > 1) walked.pop_back();
      continue;
    }
    // Windows would open the device, whatever folder the name is in.
    if (drives_.syntax == HostSyntax::windows && names_windows_device(component))
      return FailureKind::device_unavailable;
    auto found = names_.find(host_text(walked.back()), component);
    if (const FailureKind* kind = std::get_if<FailureKind>(&found)) return *kind;
    DirectoryNames::Entry& entry = std::get<DirectoryNames::Entry>(found);
    const std::string entry_path = host_joined(host_text(walked.back()), entry.name, drives_.syntax);
    if (i + 1 == path.components.size()) return HostPath{host_text(walked.back()), entry_path};
    if (!entry.kind) {
      const auto status = host_.status(entry_path);
      if (!status.ok()) return failure_from_host_error(status.error(), Operation::open);
      entry.kind = status.value().kind;
    }
    if (*entry.kind != HostFiles::EntryKind::directory) return FailureKind::path_not_found;
    walked.push_back(entry_path);
  }
  // The path ends in a directory: the root, or one reached by "." or "..".
  const std::string& directory = walked.size() > 1 ? walked[walked.size() - 2] : walked.back();
  return HostPath{host_text(directory), host_text(walked.back())};
}

std::optional<FailureKind> PathResolver::created(const HostPath& where) {
  return names_.created(where.directory, std::string(host_name(where.path, drives_.syntax)));
}

}  // namespace zephlist
