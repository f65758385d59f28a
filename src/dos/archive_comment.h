#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace zephlist {

// The longest comment an archive's end record can hold.
constexpr std::size_t longest_comment = 65535;

// The comment that the archiver's input stands for: its bytes up to its
// first end-of-file mark (0x1A), at most longest_comment of them.
inline std::string_view comment_from_input(std::string_view input) {
  return input.substr(0, std::min(input.find('\x1A'), longest_comment));
}

}  // namespace zephlist
