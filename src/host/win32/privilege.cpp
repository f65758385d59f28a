#include "host/privilege.h"

namespace zephlist {

// Windows runs as the account that started it: no folder owner is taken.
std::optional<std::string> become_working_directory_owner() { return std::nullopt; }

}  // namespace zephlist
