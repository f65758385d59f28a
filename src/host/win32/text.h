#pragma once

#include <string>
#include <string_view>

namespace zephlist {

// Text between the program and the Win32 API, which takes UTF-16.

// Host strings (paths, names, the environment) are UTF-8. A malformed
// sequence becomes U+FFFD.
std::wstring utf16_from_utf8(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::wstring_view utf16);

// Appends one character, as a surrogate pair past U+FFFF.
void append_utf16(std::wstring& text, char32_t code_point);

// DOS text (command lines, typed lines) is code page 437, every byte a
// character.
std::wstring wide_from_cp437(std::string_view text);
// A character that code page 437 lacks becomes '?'.
std::string cp437_from_wide(std::wstring_view text);

}  // namespace zephlist
