#pragma once

#include <string>
#include <string_view>

namespace zephlist {

// Host strings on Windows are UTF-8; the Win32 API takes UTF-16.
std::wstring utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::wstring_view utf16);

}  // namespace zephlist
