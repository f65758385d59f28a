#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephlist::testing {

// A zip archive of stored entries (name, bytes) with the comment, as the
// bundled archiver's readers see one.
// With zip64, the sizes and the central directory's place are given in
// ZIP64 records, as archivers write them for large archives.
std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view comment = {},
                        bool zip64 = false);

}  // namespace zephlist::testing
