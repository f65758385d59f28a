#include <windows.h>

#include <memory>

#include "dos/ascii_case.h"
#include "host/environment.h"
#include "host/win32/handle.h"
#include "host/win32/text.h"

namespace zephlist {

namespace {

// "\\?\C:\x" as "C:\x" and "\\?\UNC\server\share" as "\\server\share".
std::wstring without_long_prefix(std::wstring path) {
  // Tested first, since the shorter prefix below matches such a path too. substr(7) keeps the
  // backslash after UNC, so one more restores the leading pair.
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace

std::map<std::string, std::string> host_environment() {
  // Windows knows each name in any case ("Path", "ComSpec"): held in upper case.
  std::map<std::string, std::string> environment;
  const std::unique_ptr<wchar_t, decltype(&::FreeEnvironmentStringsW)> block(::GetEnvironmentStringsW(),
                                                                             &::FreeEnvironmentStringsW);
  if (block == nullptr) return environment;
  // The block is a run of null-terminated strings closed by an empty one; the + 1 steps over each
  // terminator.
  for (const wchar_t* entry = block.get(); *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::string text = utf8_from_utf16(entry);
    // Names such as "=C:" (each drive's current directory) start with '='.
    const std::size_t equals = text.find('=', 1);
    if (equals == std::string::npos) continue;
    std::string name = text.substr(0, equals);
    for (char& c : name) c = ascii_upper(c);
    // emplace keeps the entry already there, so of two names differing only in case the first one
    // wins.
    environment.emplace(std::move(name), text.substr(equals + 1));
  }
  return environment;
}

std::optional<std::string> host_real_path(const std::string& path) {
  std::wstring wide = utf16_from_utf8(path);
  // Access 0 is enough to ask for the name, and backup semantics let folders open too.
  UniqueHandle file(::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(file.get(), resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  // A short buffer yields the needed size with the terminator, a success the length without it: a
  // path of 300 characters first returns 301, then 300.
  if (length >= resolved.size()) {
    resolved.resize(length);
    length = ::GetFinalPathNameByHandleW(file.get(), resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  }
  file.reset();
  if (length == 0 || length >= resolved.size()) return std::nullopt;
  resolved.resize(length);
  return utf8_from_utf16(without_long_prefix(resolved));
}

const HostSyntax host_syntax = HostSyntax::windows;

WorkingDirectory host_working_directory() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
  if (length >= path.size()) {
    path.resize(length);
    length = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
  }
  if (length == 0 || length >= path.size())
    return {std::nullopt, "zephlist: the working directory cannot be determined"};
  path.resize(length);
  // As real a path as the mappings, whose links are resolved.
  const std::string working_directory = utf8_from_utf16(path);
  return {host_real_path(working_directory).value_or(working_directory), {}};
}

}  // namespace zephlist
