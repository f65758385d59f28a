/*
 * Converts between UTF-8 and UTF-16 by calling Win32 twice: once to measure, once to fill.
 */
#include <windows.h>

#include "host/win32/utf16.h"

namespace zephlist {

std::wstring utf16_from_utf8(std::string_view utf8) {
  // Win32 rejects a zero length, so empty text returns early.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // With an explicit length no terminator is counted: the bytes C3 BC measure 1.
  std::wstring utf16(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, utf16.data(), static_cast<int>(utf16.size()));
  return utf16;
}

std::string utf8_from_utf16(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  // A surrogate pair, size 2, measures 4 bytes.
  std::string utf8(
      static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr)),
      '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
  return utf8;
}

}  // namespace zephlist
