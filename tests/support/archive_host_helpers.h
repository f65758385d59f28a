#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive_host.h"
#include "support/temp_dir.h"

namespace zephlist::testing {

// Every name in the directory, hidden ones included, in order.
inline std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The place of the archive Q.ZIP in the directory.
inline ArchiveLocation location_of(const TempDir& dir) {
  return std::get<ArchiveLocation>(ArchiveLocation::open(dir / "Q.ZIP"));
}

inline void write(HostFile& file, std::string_view text) {
  EXPECT_EQ(file.write_at(0, {reinterpret_cast<const unsigned char*>(text.data()), text.size()}), std::nullopt);
}

}  // namespace zephlist::testing
