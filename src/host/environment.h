#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "dos/drives.h"

namespace zephlist {

// How this host spells its paths and names.
extern const HostSyntax host_syntax;

// This process's environment variables by name; the first entry of a name wins.
std::map<std::string, std::string> host_environment();

// The host path with its links resolved, when it exists.
std::optional<std::string> host_real_path(const std::string& path);

// The drives for this process: drives_from_environment on its environment and
// working directory, or the message to show when they cannot be set up.
std::variant<Drives, std::string> host_drives(const std::map<std::string, std::string>& environment);

}  // namespace zephlist
