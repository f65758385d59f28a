/*
 * Converts text between UTF-16 and either UTF-8 or code page 437. UTF-8 is decoded here, sequence
 * by sequence, through append_utf16; the way back is left to WideCharToMultiByte. The code page
 * pair maps one byte to one unit.
 */
#include <windows.h>

#include "dos/code_page_437.h"
#include "dos/utf8.h"
#include "host/win32/text.h"

namespace zephlist {

void append_utf16(std::wstring& text, char32_t code_point) {
  if (code_point < 0x10000) {
    text += static_cast<wchar_t>(code_point);
  } else {
    // U+1F600 leaves 0xF600: the upper bits, 0x3D, give 0xD83D and the low ten, 0x200, give
    // 0xDE00.
    code_point -= 0x10000;
    text += static_cast<wchar_t>(0xD800 + (code_point >> 10));
    text += static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
  }
}

std::wstring utf16_from_utf8(std::string_view utf8) {
  std::wstring utf16;
  utf16.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Sequence sequence = first_utf8_sequence(utf8);
    append_utf16(utf16, sequence.kind == Utf8Sequence::Kind::character ? sequence.code_point : U'\uFFFD');
    // The loop ends only because length is at least 1, even for a malformed sequence.
    utf8.remove_prefix(sequence.length);
  }
  return utf16;
}

std::string utf8_from_utf16(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  // This first call only measures; the explicit size keeps a terminator out of the count.
  std::string utf8(
      static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr)),
      '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
  return utf8;
}

std::wstring wide_from_cp437(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char byte : text) wide += static_cast<wchar_t>(name_character(static_cast<unsigned char>(byte)));
  return wide;
}

std::string cp437_from_wide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  // Each half of a surrogate pair is looked up alone.
  for (const wchar_t c : text) bytes += static_cast<char>(name_byte(static_cast<char32_t>(c)).value_or('?'));
  return bytes;
}

}  // namespace zephlist
