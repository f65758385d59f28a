// The archiver's comment read from a Windows pipe on standard input.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "archive_host.h"
#include "archiver.h"

namespace zephlist {
namespace {

TEST(ArchiverComment, ReadsStandardInputUpToTheMark) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  const std::string input = "line 1\r\n\x1B[0m\xDB\x1A after the mark";
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(write_end, input.data(), static_cast<DWORD>(input.size()), &written, nullptr));
  const HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, read_end);
  HostFile stdin_file = standard_input();
  ::SetStdHandle(STD_INPUT_HANDLE, saved);
  ::CloseHandle(read_end);
  // The writer stays open: reading must stop at the mark, not wait for the end.
  const auto comment = read_comment(stdin_file);
  ::CloseHandle(write_end);
  ASSERT_TRUE(std::holds_alternative<std::string>(comment));
  EXPECT_EQ(std::get<std::string>(comment), "line 1\r\n\x1B[0m\xDB");
}

}  // namespace
}  // namespace zephlist
