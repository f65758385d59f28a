#pragma once

#include <string>
#include <string_view>

#include "host/temporary_names.h"

namespace zephlist {

// Removes the files in a host directory with temporary names of `replaced`
// (temporary_names.h) that no living run holds: Windows deletes no file
// that is open without delete sharing, which is how each run holds its own.
void remove_leftovers(const std::string& directory, std::string_view replaced);

}  // namespace zephlist
