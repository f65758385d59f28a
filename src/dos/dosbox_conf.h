#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dos/drives.h"

namespace zephlist {

// Host folder of each drive letter (upper case) that a DOSBox configuration
// mounts as a writable folder.
using DosboxMounts = std::map<char, std::string>;

// The drives mounted by the `mount <letter> <folder> [options]` lines of the
// [autoexec] section in the text of a DOSBox configuration file, read the way
// DOSBox reads them: command and letter in any case, a folder with blanks in
// double quotes, options anywhere on the line, `~` for `home`, `#` and `%`
// lines as comments. Drives the program cannot write are left out: `imgmount`
// lines and mounts of type cdrom, iso or read-only (`-ro`). As in DOSBox a
// letter already mounted keeps its first mount until `mount -u` frees it.
// Anything else on a mount line, or a folder that is not absolute in the
// host's syntax, is the message naming the line that cannot be used.
std::variant<DosboxMounts, std::string> dosbox_mounts(std::string_view text, const std::optional<std::string>& home,
                                                      HostSyntax syntax = HostSyntax::posix);

// The environment with a ZEPHLIST_DRIVE_<L> entry added for each drive the
// DOSBox configuration named by ZEPHLIST_DOSBOX_CONF mounts, where none is set
// already; or the message when the configuration cannot be used: no regular
// file, larger than 64 KiB, or a line that cannot be used (quoted up to a
// screen's width, its control bytes as the transcript shows them). `~` is
// HOME, on Windows USERPROFILE when HOME is not set.
std::variant<std::map<std::string, std::string>, std::string> with_dosbox_drives(
    std::map<std::string, std::string> environment, HostSyntax syntax = HostSyntax::posix);

}  // namespace zephlist
