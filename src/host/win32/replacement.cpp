/*
 * Lists one directory and tries to delete each entry whose name matches, ignoring refusals.
 */
#include "host/win32/replacement.h"

#include "dos/host_path.h"
#include "host/files.h"

namespace zephlist {

void remove_leftovers(const std::string& directory, std::string_view replaced) {
  HostFiles& files = host_files();
  const auto listed = files.list_directory(directory);
  // A directory that cannot be listed ends the cleanup silently.
  if (!listed.ok()) return;
  for (const std::string& entry : listed.value()) {
    if (is_temporary_name(entry, replaced)) files.remove(host_joined(directory, entry, HostSyntax::windows));
  }
}

}  // namespace zephlist
