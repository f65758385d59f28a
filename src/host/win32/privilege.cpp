#include "host/privilege.h"

namespace zephlist {

// Windows runs as the account that started it: no folder owner is taken.
UserChange become_working_directory_owner() { return {}; }

// Not asked here: no user is ever taken.
std::optional<std::string> cannot_start(const std::string&) { return std::nullopt; }

}  // namespace zephlist
