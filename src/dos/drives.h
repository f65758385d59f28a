#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zephlist {

// How the host spells its paths and names.
//   posix:   "/srv/bbs/c"; a name is the DOS name's bytes as they are.
//   windows: "C:/BBS" or "//server/share/BBS" ('\\' read as '/', drive
//            letters and ASCII letters compared ignoring case); a name is the
//            UTF-8 of the code page 437 characters of the DOS name.
enum class HostSyntax : std::uint8_t { posix, windows };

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

// Builds the drives from the ZEPHLIST_DRIVE_<L> entries of the environment
// and the working directory. An unmapped drive is, on POSIX, nothing but C:,
// the host root; on Windows, the Windows drive of that letter. When no drive
// contains the working directory, or DOS cannot name a directory on the way
// to it, the result is the one-line message that the program shows before it
// ends with status 2.
std::variant<Drives, std::string> drives_from_environment(const std::map<std::string, std::string>& environment,
                                                          const std::string& working_directory,
                                                          HostSyntax syntax = HostSyntax::posix);

}  // namespace zephlist
