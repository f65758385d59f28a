#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zephlist {

// How a host spells its paths and names.
//   posix:   "/srv/bbs/c"; a name is the DOS name's bytes as they are.
//   windows: "C:/BBS" or "//server/share/BBS" ('\\' read as '/', drive
//            letters and ASCII letters compared ignoring case); a name is the
//            UTF-8 of the code page 437 characters of the DOS name.
enum class HostSyntax : std::uint8_t { posix, windows };

// How this host spells its paths and names.
extern const HostSyntax host_syntax;

// This process's environment variables by name; the first entry of a name wins.
std::map<std::string, std::string> host_environment();

// The host path with its links resolved, when it exists.
std::optional<std::string> host_real_path(const std::string& path);

// This process's working directory, with its links resolved as a drive's
// mapping has them; without a path when it cannot be determined, and then
// the message to show.
struct WorkingDirectory {
  std::optional<std::string> path;
  std::string message;
};
WorkingDirectory host_working_directory();

}  // namespace zephlist
