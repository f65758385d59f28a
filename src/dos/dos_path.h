#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dos/failure.h"

namespace zephlist {

// A DOS path made absolute: its drive and the components below the drive's
// root. "." and ".." are kept as components; they can only be applied against
// the directories that exist.
struct DosPath {
  char drive = 'C';
  std::vector<std::string> components;
  // The path names the null device (NUL as a component, with or without a
  // colon or an extension).
  bool null_device = false;

  bool operator==(const DosPath&) const = default;
};

// Parses and validates a DOS path text against the current drive and
// directory. Pure: it touches no file. The failure is bad_file_name for a text
// no DOS path may be; which drives exist is decided later, on resolution.
std::variant<DosPath, FailureKind> parse_dos_path(std::string_view text, char current_drive,
                                                  const std::vector<std::string>& current_dir);

}  // namespace zephlist
