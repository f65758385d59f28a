#include "host/win32/text.h"

#include "dos/code_page_437.h"

namespace zephlist {

std::wstring wide_from_cp437(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char byte : text) wide += static_cast<wchar_t>(name_character(static_cast<unsigned char>(byte)));
  return wide;
}

std::string cp437_from_wide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t c : text) bytes += static_cast<char>(name_byte(static_cast<char32_t>(c)).value_or('?'));
  return bytes;
}

}  // namespace zephlist
