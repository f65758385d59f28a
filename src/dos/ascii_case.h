#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zephlist {

// DOS folds only the ASCII letters; every other byte is its own case.
inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_upper(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char c) { return ascii_upper(c); });
  return result;
}
inline std::string ascii_lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char c) { return ascii_lower(c); });
  return result;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The entry of a directory listing (in byte order) that a DOS name stands
// for: the exact spelling, else the first entry equal to it ignoring case.
// Only entries that `accept` takes count. nullptr when none matches.
template <typename Accept>
const std::string* matching_entry(const std::vector<std::string>& names, std::string_view name, Accept accept) {
  const std::string* first_match = nullptr;
  for (const std::string& entry : names) {
    if (!equal_ignoring_case(entry, name) || !accept(entry)) continue;
    if (entry == name) return &entry;
    if (first_match == nullptr) first_match = &entry;
  }
  return first_match;
}

inline const std::string* matching_entry(const std::vector<std::string>& names, std::string_view name) {
  return matching_entry(names, name, [](const std::string&) { return true; });
}

}  // namespace zephlist
