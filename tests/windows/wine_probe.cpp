// Shows what a program started by the end-to-end harness receives, as the
// program will read it: each argument, the working directory and
// ZEPHLIST_DRIVE_C in code page 437, the local time, and standard input. One
// line each, written unchanged to standard output; the exit status is the
// number of arguments.
#include <windows.h>

#include <string>

namespace {

std::string cp437(const wchar_t* text) {
  const int length = WideCharToMultiByte(437, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(length > 0 ? length : 1, '\0');
  WideCharToMultiByte(437, 0, text, -1, bytes.data(), length, nullptr, nullptr);
  bytes.pop_back();  // the terminating NUL
  return bytes;
}

void say(const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) say("arg " + cp437(argv[i]) + "\n");

  wchar_t directory[MAX_PATH + 1];
  GetCurrentDirectoryW(MAX_PATH + 1, directory);
  say("cwd " + cp437(directory) + "\n");

  wchar_t drive[MAX_PATH + 1] = L"";
  GetEnvironmentVariableW(L"ZEPHLIST_DRIVE_C", drive, MAX_PATH + 1);
  say("drive " + cp437(drive) + "\n");

  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u.%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond, now.wMilliseconds / 10);
  say(std::string("time ") + stamp + "\n");

  std::string input;
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &got, nullptr) && got > 0) {
    input.append(chunk, got);
  }
  say("stdin " + input + "\n");
  return argc - 1;
}
