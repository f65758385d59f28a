/*
 * Builds and recognises temporary names with one shared tag length, so a name made for a file
 * passes the check for that file.
 */
#include "host/temporary_names.h"

#include <algorithm>
#include <random>

namespace zephlist {

namespace {
constexpr std::size_t tag_length = 6;
}  // namespace

std::string temporary_name(std::string_view replaced) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 random{std::random_device{}()};
  // Both bounds are inclusive and sizeof counts the terminating zero, so 63 - 2 = 61 is the last
  // character's index.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string name = "." + std::string(replaced) + ".";
  for (std::size_t i = 0; i < tag_length; ++i) name += letters[pick(random)];
  return name;
}

bool is_temporary_name(std::string_view entry, std::string_view replaced) {
  // The size is tested first, which keeps the indexing after it inside the entry, even an empty
  // one; QCFILE.DIR needs 10 + 2 + 6 = 18.
  if (entry.size() != replaced.size() + 2 + tag_length || entry[0] != '.' ||
      entry.substr(1, replaced.size()) != replaced || entry[replaced.size() + 1] != '.') {
    return false;
  }
  return std::all_of(entry.end() - tag_length, entry.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace zephlist
