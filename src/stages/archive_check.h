#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dos/files.h"
#include "host/files.h"

namespace zephlist {

// An entry the archive must hold: its name (matched in any case) and what
// this run wrote under that name.
struct ExpectedEntry {
  std::string name;
  Written written;
};

// What the archive must hold after the package stage.
struct ArchiveExpectation {
  std::vector<ExpectedEntry> entries;
  // The host path of the file whose text (up to its first end-of-file mark)
  // the archive comment must be; empty when the comment is not checked.
  std::string comment_file;
};

// Reads back the archive at host_path, its central directory and comment
// only, and says what keeps it from holding what is expected, in one line
// naming the archive by host_path; nothing when it holds it. The archive is
// opened without following a link in its last component and without
// waiting, and only a regular file is read.
std::optional<std::string> archive_fault(HostFiles& host, const std::string& host_path,
                                         const ArchiveExpectation& expected);

}  // namespace zephlist
