#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dos/drives.h"
#include "dos/failure.h"
#include "dos/name_case.h"
#include "host/files.h"

namespace zephlist {

// How long a host's timestamp may stand for: a change within one tick of
// another may carry the same stamp. Two seconds, the grain of FAT's times,
// the coarsest of the file systems a BBS's files are kept on.
inline constexpr std::int64_t stamp_tick = 2'000'000'000;

// What a host name is compared by when a DOS name is looked for: its DOS
// spelling (code page 437 on Windows) with letter case folded as DOS folds it
// (dos_name_lower). None when DOS cannot spell the name.
std::optional<std::string> folded_dos_name(std::string_view host_name, HostSyntax syntax);

// The entry of a directory listing (in byte order) that a DOS name stands
// for: its exact host spelling, else the first entry whose DOS spelling is
// equal to it ignoring case. Only entries that `accept` takes count. nullptr
// when none matches. DirectoryNames follows the same rule.
template <typename Accept>
const std::string* matching_entry(const std::vector<std::string>& names, std::string_view dos_name, HostSyntax syntax,
                                  Accept accept) {
  const std::string exact = host_name_of(dos_name, syntax);
  const std::string folded = dos_name_lower(dos_name);
  const std::string* first_match = nullptr;
  for (const std::string& entry : names) {
    if (entry != exact && first_match != nullptr) continue;
    if (entry != exact && folded_dos_name(entry, syntax) != folded) continue;
    if (!accept(entry)) continue;
    if (entry == exact) return &entry;
    first_match = &entry;
  }
  return first_match;
}

inline const std::string* matching_entry(const std::vector<std::string>& names, std::string_view dos_name,
                                         HostSyntax syntax) {
  return matching_entry(names, dos_name, syntax, [](const std::string&) { return true; });
}

// Finds the entry of a host directory that a DOS name stands for, by the
// rule of matching_entry: the exact spelling first, else the first name
// equal to it ignoring case, in byte order, names compared in DOS's spelling
// (code page 437 on Windows); a host name that DOS cannot spell stands for
// nothing. The exact spelling is asked of the host every time; the other
// names come from an index of the directory, listed once and listed again
// when the directory's stamp shows a change, so that looking up every file
// of a large directory stays linear in its size.
//
// The index is used only while the stamp can vouch for it: when it was listed
// a whole tick after the directory's last change, so that any later change
// shows in the stamp. An index listed within that tick serves only the lookup
// it was listed for, with one exception: a directory in which the program
// itself keeps creating files (a missing data file is created empty) would
// otherwise be listed for every lookup, so after the program's own creation
// the index is used for up to a tick after it was listed. A name another
// program adds there in the same tick as the program's creation, with the
// same stamp, is seen at most one tick later.
class DirectoryNames {
 public:
  DirectoryNames(HostFiles& host, HostSyntax syntax) : host_(host), syntax_(syntax) {}

  struct Entry {
    std::string name;  // the entry's host spelling; the given name's when nothing matches
    // What the entry is, when the host was asked for it; nullopt when the
    // name came from the index.
    std::optional<HostFiles::EntryKind> kind;
  };

  // The entry of `directory` (a host path) that `name` stands for; a failure
  // of the host to tell as the failure it is.
  std::variant<Entry, FailureKind> find(const std::string& directory, const std::string& name);

  // The program has just created `name` (a host name) in `directory`, where
  // find() found nothing for it. A failure of the host to tell the directory's stamp as
  // the failure it is.
  std::optional<FailureKind> created(const std::string& directory, const std::string& name);

 private:
  struct Index {
    HostFiles::Stamp stamp;  // the directory's, when the names were last known to be its names
    std::int64_t listed_at = 0;
    // Used without listing while the stamp is unchanged and the clock is
    // before this.
    std::int64_t trusted_until = 0;
    // The directory's stamp right after the program's own last creation in it.
    std::optional<HostFiles::Stamp> own_stamp;
    // By DOS name folded to lower case: the first host name in byte order
    // with that spelling.
    std::unordered_map<std::string, std::string> first_by_folded;
  };

  // The index of a directory as it stands now.
  std::variant<const Index*, FailureKind> current(const std::string& directory);

  // Adds a host name to an index under its DOS name.
  void add_name(Index& index, const std::string& host_name) const;

  HostFiles& host_;
  HostSyntax syntax_;
  std::unordered_map<std::string, Index> indexes_;
};

}  // namespace zephlist
