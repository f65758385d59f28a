#include <windows.h>

#include "platform/text-win32.h"

namespace zephlist {

namespace {

constexpr UINT code_page_437 = 437;

std::wstring widen(UINT code_page, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0)),
                    L'\0');
  ::MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string narrow(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Code page 437 takes a default character; UTF-8 takes none.
  const char* fallback = code_page == CP_UTF8 ? nullptr : "?";
  std::string bytes(
      static_cast<std::size_t>(::WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, fallback, nullptr)),
      '\0');
  ::WideCharToMultiByte(code_page, 0, text.data(), size, bytes.data(), static_cast<int>(bytes.size()), fallback,
                        nullptr);
  return bytes;
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) { return widen(CP_UTF8, text); }
std::string utf8_from_wide(std::wstring_view text) { return narrow(CP_UTF8, text); }
std::wstring wide_from_cp437(std::string_view text) { return widen(code_page_437, text); }
std::string cp437_from_wide(std::wstring_view text) { return narrow(code_page_437, text); }

}  // namespace zephlist
