#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "dos/ascii_case.h"

namespace zephlist {

// How DOS folds letter case in file names: the ASCII letters, and the eight
// accented Latin letters code page 437 holds in both cases (ü Ü, é É, ä Ä,
// å Å, ç Ç, æ Æ, ö Ö, ñ Ñ). Every other byte is its own case: 0xE5 (σ) and
// 0xE4 (Σ) are two names.
inline char dos_name_lower(char c) {
  switch (static_cast<unsigned char>(c)) {
    case 0x9A: return '\x81';  // Ü ü
    case 0x90: return '\x82';  // É é
    case 0x8E: return '\x84';  // Ä ä
    case 0x8F: return '\x86';  // Å å
    case 0x80: return '\x87';  // Ç ç
    case 0x92: return '\x91';  // Æ æ
    case 0x99: return '\x94';  // Ö ö
    case 0xA5: return '\xA4';  // Ñ ñ
    default: return ascii_lower(c);
  }
}

inline std::string dos_name_lower(std::string_view name) {
  std::string result(name);
  std::transform(result.begin(), result.end(), result.begin(), [](char c) { return dos_name_lower(c); });
  return result;
}

// Two code page 437 names that DOS takes for the same file.
inline bool same_dos_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return dos_name_lower(x) == dos_name_lower(y); });
}

}  // namespace zephlist
