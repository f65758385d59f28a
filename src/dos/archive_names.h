#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dos/ascii_case.h"

namespace zephlist {

// The entries of an archive that stand for a DOS name: every entry whose
// name equals it ignoring ASCII case, since DOS tells no two such names
// apart. name_at(i) gives the name of entry i of count, nullptr for none;
// the indexes come in the archive's order.
template <typename NameAt>
std::vector<std::uint64_t> entries_of_name(std::uint64_t count, NameAt name_at, std::string_view name) {
  std::vector<std::uint64_t> found;
  for (std::uint64_t i = 0; i < count; ++i) {
    const char* entry = name_at(i);
    if (entry != nullptr && equal_ignoring_case(entry, name)) found.push_back(i);
  }
  return found;
}

}  // namespace zephlist
