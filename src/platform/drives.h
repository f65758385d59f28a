#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zephlist {

// The DOS drives as the host sees them: which host directory each letter
// stands for, and the current drive and directory derived from the working
// directory.
struct Drives {
  // Host directory of each drive A..Z, without a trailing slash ("" for the
  // host root "/"); nullopt when the drive is not mapped.
  std::array<std::optional<std::string>, 26> roots;
  char current_drive = 'C';
  // Components of the current directory below the drive's root.
  std::vector<std::string> current_dir;

  const std::optional<std::string>& root(char drive) const { return roots[drive - 'A']; }
};

// Builds the drives from the ZEPHLIST_DRIVE_<L> entries of the environment
// (C: is the host root unless mapped) and the working directory. When no drive
// contains the working directory the result is the one-line message that the
// program shows before it ends with status 2.
std::variant<Drives, std::string> drives_from_environment(
    const std::map<std::string, std::string>& environment, const std::string& working_directory);

}  // namespace zephlist

namespace zephlist {

// This process's environment variables by name; the first entry of a name wins.
std::map<std::string, std::string> host_environment();

// The host path with its links resolved, when it exists.
std::optional<std::string> host_real_path(const std::string& path);

// The drives for this process: drives_from_environment on its environment and
// working directory, or the message to show when they cannot be set up.
std::variant<Drives, std::string> host_drives(const std::map<std::string, std::string>& environment);

}  // namespace zephlist
