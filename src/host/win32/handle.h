#pragma once

#include <windows.h>

#include <memory>

namespace zephlist {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

// Owns a Win32 handle (a process, a thread, a job) and closes it when
// dropped.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace zephlist
