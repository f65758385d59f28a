#pragma once

#include <string>
#include <string_view>

namespace zephlist {

// DOS text (command lines, typed lines) is code page 437, every byte a
// character; the Win32 API takes UTF-16.
std::wstring wide_from_cp437(std::string_view text);
// A character that code page 437 lacks becomes '?'.
std::string cp437_from_wide(std::wstring_view text);

}  // namespace zephlist
