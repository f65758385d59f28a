#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "host/standard_streams.h"
#include "host/win32/error.h"

namespace zephlist {

// A program started without a standard stream (by a service, a scheduler)
// gets the null device there, so that what it writes and what its commands
// inherit goes somewhere harmless. The C runtime's streams pass bytes
// unchanged, as on POSIX: its text mode would turn each LF into CR LF.
void open_missing_standard_streams() {
  struct Stream {
    DWORD id;
    DWORD access;
    std::FILE* file;
    const char* mode;
  };
  const Stream streams[] = {{STD_INPUT_HANDLE, GENERIC_READ, stdin, "r"},
                            {STD_OUTPUT_HANDLE, GENERIC_WRITE, stdout, "w"},
                            {STD_ERROR_HANDLE, GENERIC_WRITE, stderr, "w"}};
  for (const Stream& stream : streams) {
    const HANDLE handle = ::GetStdHandle(stream.id);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE null_device = ::CreateFileW(L"NUL", stream.access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                             OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) continue;
    ::SetStdHandle(stream.id, null_device);
    // The C runtime set its stream up without a handle at start.
    [[maybe_unused]] std::FILE* reopened = std::freopen("NUL", stream.mode, stream.file);
  }
  for (std::FILE* file : {stdin, stdout, stderr}) ::_setmode(::_fileno(file), _O_BINARY);
}

HostResult<std::size_t> read_standard_input(std::span<unsigned char> buffer) {
  DWORD got = 0;
  const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer.data(), size, &got, nullptr)) {
    // A pipe whose writer has gone is its end.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_host_error();
  }
  return static_cast<std::size_t>(got);
}

}  // namespace zephlist
