#pragma once

#include <optional>
#include <string>

namespace zephlist {

// A run started with more privilege than the BBS's own user (root from cron)
// would read for the public what that user could not, through a link the
// user planted. Such a run first takes the user that owns the working
// directory, the BBS's folder, with that user's own primary and
// supplementary groups from the user database, and keeps them to its end;
// its commands inherit them. An owner the user database does not know is
// not taken (its groups cannot be told): the run stops. A run as any other
// user, or in a folder root owns, stays as it is. The message when the
// change fails; POSIX only, as Windows has no such owner to become.
struct UserChange {
  std::optional<std::string> failure;  // the message when the change failed
  std::optional<std::string> user;     // the name of the user taken, when one was
};
UserChange become_working_directory_owner();

// Why the run's user cannot start the program at `path`, in the host's
// words; nullopt when it can, as far as the host tells before starting it.
std::optional<std::string> cannot_start(const std::string& path);

}  // namespace zephlist
