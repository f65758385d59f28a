#pragma once

#include <string>
#include <string_view>

namespace zephlist {

// Windows takes text as UTF-16. Host paths and the environment are UTF-8
// text in the program; DOS text (command lines, typed lines) is code page
// 437, every byte a character.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_cp437(std::string_view text);
// A character that code page 437 lacks becomes '?'.
std::string cp437_from_wide(std::wstring_view text);

}  // namespace zephlist
