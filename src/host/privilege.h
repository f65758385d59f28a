#pragma once

#include <optional>
#include <string>

namespace zephlist {

// A run started with more privilege than the BBS's own user (root from cron)
// would read for the public what that user could not, through a link the
// user planted. Such a run first takes the user and group that own the
// working directory, the BBS's folder, and keeps them to its end; its
// commands inherit them. A run as any other user, or in a folder root owns,
// stays as it is. The message when the change fails; POSIX only, as Windows
// has no such owner to become.
std::optional<std::string> become_working_directory_owner();

}  // namespace zephlist
