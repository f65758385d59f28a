#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dos/name_case.h"

namespace zephlist {

// The entries of an archive that stand for a DOS name: every entry whose
// name DOS takes for the same file (same_dos_name), since DOS tells no two
// such names apart. name_at(i) gives the name of entry i of count, nullptr for none;
// the indexes come in the archive's order.
template <typename NameAt>
std::vector<std::uint64_t> entries_of_name(std::uint64_t count, NameAt name_at, std::string_view name) {
  std::vector<std::uint64_t> found;
  for (std::uint64_t i = 0; i < count; ++i) {
    const char* entry = name_at(i);
    if (entry != nullptr && same_dos_name(entry, name)) found.push_back(i);
  }
  return found;
}

}  // namespace zephlist
