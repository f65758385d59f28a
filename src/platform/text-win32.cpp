/*
 * Converts between code page 437 and UTF-16, each way in two calls: the first measures the result,
 * the second fills a string of that size.
 */
#include <windows.h>

#include "platform/text-win32.h"

namespace zephlist {

namespace {
constexpr UINT code_page_437 = 437;
}  // namespace

std::wstring wide_from_cp437(std::string_view text) {
  // The Windows call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(code_page_437, 0, text.data(), size, nullptr, 0)),
                    L'\0');
  ::MultiByteToWideChar(code_page_437, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string cp437_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  // With an explicit length no terminator is needed or added.
  const int size = static_cast<int>(text.size());
  std::string bytes(static_cast<std::size_t>(
                        ::WideCharToMultiByte(code_page_437, 0, text.data(), size, nullptr, 0, "?", nullptr)),
                    '\0');
  ::WideCharToMultiByte(code_page_437, 0, text.data(), size, bytes.data(), static_cast<int>(bytes.size()), "?",
                        nullptr);
  return bytes;
}

}  // namespace zephlist
