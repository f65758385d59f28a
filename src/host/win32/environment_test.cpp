// The Windows drives body on the real process: its environment and working
// folder.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "dos/drives.h"
#include "host/environment.h"
#include "host/win32/text.h"
#include "support/temp_dir.h"

namespace zephlist {
namespace {

using testing::TempDir;

TEST(Win32Drives, EnvironmentNamesInUpperCaseAndValuesInUtf8) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"Zephlist_Test", L"M\u00FCller"));
  // Taken before the variable is removed again; the map is a copy, so the checks can follow the
  // cleanup.
  const auto environment = host_environment();
  ::SetEnvironmentVariableW(L"Zephlist_Test", nullptr);
  ASSERT_EQ(environment.count("ZEPHLIST_TEST"), 1u);
  // U+00FC becomes the two bytes C3 BC.
  EXPECT_EQ(environment.at("ZEPHLIST_TEST"), "M\xC3\xBCller");
  for (const auto& [name, value] : environment) EXPECT_FALSE(name.empty() || name.front() == '=') << name;
}

// The same folder seen twice: with temp/c mapped as D it is D:\BBS, and with no mapping it lies on
// the Windows drive that holds the temporary folder.
TEST(Win32Drives, TheWorkingFolderOnAMappedDriveOrItsWindowsDrive) {
  TempDir temp;
  temp.make_directory("c/BBS");
  wchar_t saved[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(utf16_from_utf8(temp / "c/BBS").c_str()));
  const auto mapped = host_drives({{"ZEPHLIST_DRIVE_D", temp / "c"}});
  // Both results are taken before the working directory is restored, and the assertions come
  // after, because a failed ASSERT leaves the test at once.
  const auto unmapped = host_drives({});
  ::SetCurrentDirectoryW(saved);

  // The streamed std::get runs only when the assertion fails, so it does not throw on success.
  ASSERT_TRUE(std::holds_alternative<Drives>(mapped)) << std::get<std::string>(mapped);
  EXPECT_EQ(std::get<Drives>(mapped).current_drive, 'D');
  EXPECT_EQ(std::get<Drives>(mapped).current_dir, std::vector<std::string>{"BBS"});
  EXPECT_EQ(std::get<Drives>(mapped).syntax, HostSyntax::windows);
  ASSERT_TRUE(std::holds_alternative<Drives>(unmapped)) << std::get<std::string>(unmapped);
  const Drives& windows = std::get<Drives>(unmapped);
  EXPECT_EQ(windows.current_drive, temp.path().front());
  // The root is the drive letter and colon alone, without a separator.
  EXPECT_EQ(windows.root(windows.current_drive), temp.path().substr(0, 2));
  EXPECT_EQ(windows.current_dir.back(), "BBS");
}

TEST(Win32Drives, RealPaths) {
  TempDir temp;
  temp.make_directory("a");
  // The detour through ".." collapses, and Windows answers with backslashes, hence make_preferred.
  EXPECT_EQ(host_real_path(temp / "a/../a"), std::filesystem::path(temp / "a").make_preferred().string());
  EXPECT_EQ(host_real_path(temp / "none"), std::nullopt);
}

}  // namespace
}  // namespace zephlist
