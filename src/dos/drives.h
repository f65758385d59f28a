#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/environment.h"

namespace zephlist {

// Whether a host path is absolute: "/..." on POSIX; on Windows "C:", "C:\\..."
// or a share ("//server/share/...", either slash), but not "C:FILES", which
// Windows takes from the drive's current directory.
bool is_absolute_host_path(std::string_view path, HostSyntax syntax);

// The host name of a DOS name, and the DOS name of a host name (none when
// code page 437 cannot spell it).
std::string host_name_of(std::string_view dos_name, HostSyntax syntax);
std::optional<std::string> dos_name_of(std::string_view host_name, HostSyntax syntax);

// The DOS drives as the host sees them: which host directory each letter
// stands for, and the current drive and directory derived from the working
// directory.
struct Drives {
  // Host directory of each drive A..Z, without a trailing slash ("" for the
  // POSIX root "/", "C:" for the root of a Windows drive); nullopt when the
  // drive is not mapped.
  std::array<std::optional<std::string>, 26> roots;
  char current_drive = 'C';
  // Components of the current directory below the drive's root.
  std::vector<std::string> current_dir;
  HostSyntax syntax = HostSyntax::posix;

  const std::optional<std::string>& root(char drive) const { return roots[drive - 'A']; }
};

// A host path with its links resolved, when it exists: host_real_path on the
// real host.
using RealPath = std::function<std::optional<std::string>(const std::string&)>;

// Builds the drives from the ZEPHLIST_DRIVE_<L> entries of the environment
// and the working directory. An unmapped drive is, on POSIX, nothing but C:,
// the host root; on Windows, the Windows drive of that letter. When no drive
// contains the working directory, or DOS cannot name a directory on the way
// to it, the result is the one-line message that the program shows before it
// ends with status 2.
// A mapping's links are resolved by real_path.
std::variant<Drives, std::string> drives_from_environment(const std::map<std::string, std::string>& environment,
                                                          const std::string& working_directory, HostSyntax syntax,
                                                          const RealPath& real_path);

// The drives of a process from its environment and working directory: the
// drives its DOSBox configuration mounts (with_dosbox_drives) added to the
// environment, then drives_from_environment; or the message to show when
// they cannot be set up.
std::variant<Drives, std::string> drives_of(const std::map<std::string, std::string>& environment,
                                            const WorkingDirectory& working_directory, HostSyntax syntax,
                                            const RealPath& real_path);

// The real host's files follow links below the drives' folders only as the
// link rule says (guard_links_below_folders).
void guard_links_below(const Drives& drives);

// drives_of for this process, on the real host.
std::variant<Drives, std::string> host_drives(const std::map<std::string, std::string>& environment);

}  // namespace zephlist
