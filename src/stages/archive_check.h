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
  // The comment file as the sysop knows it, for the advice on a comment
  // that no reader may hold.
  std::string comment_text_file;
};

// Reads back the archive at host_path as a reader does and says what keeps
// it from holding what is expected, in one line naming the archive by
// host_path; nothing when it holds it. Each expected entry must be the one
// entry of its name (in any case), its local header must agree with its
// central record, and its data must inflate to this run's size and CRC-32;
// the comment must not hold the end record's signature. The archive is
// opened without following a link in its last component and without
// waiting, only a regular file is read, and it is read piece by piece.
std::optional<std::string> archive_fault(HostFiles& host, const std::string& host_path,
                                         const ArchiveExpectation& expected);

}  // namespace zephlist
