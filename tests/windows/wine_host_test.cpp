// What the Windows file layer counts on, checked on the host the tests run
// on: code page 437 both ways, a sharing mode that denies writing, what a
// rename over a held file does, and the static libzip built for this host.
#include <windows.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A fresh folder under the host's temporary folder, removed with its files.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    EXPECT_GT(length, 0u);
    path_ = std::wstring(base, length) + L"zephlist-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    EXPECT_TRUE(CreateDirectoryW(path_.c_str(), nullptr)) << GetLastError();
  }
  ~TempFolder() {
    for (const wchar_t* name : {L"a", L"b"}) DeleteFileW(file(name).c_str());
    RemoveDirectoryW(path_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::wstring file(const wchar_t* name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

Handle open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
  return Handle(CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void write_file(const std::wstring& path, const std::string& bytes) {
  const Handle file = open(path, GENERIC_WRITE, share_all, CREATE_ALWAYS);
  ASSERT_TRUE(file.valid()) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

std::string read_file(const std::wstring& path) {
  const Handle file = open(path, GENERIC_READ, share_all, OPEN_EXISTING);
  EXPECT_TRUE(file.valid()) << GetLastError();
  char buffer[256];
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr));
  return std::string(buffer, got);
}

TEST(WineHost, CodePage437RoundTripsEveryByte) {
  std::string bytes;
  for (int byte = 1; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
  wchar_t wide[256];
  const int length = MultiByteToWideChar(437, 0, bytes.data(), 255, wide, 256);
  ASSERT_EQ(length, 255);
  EXPECT_EQ(wide[0x81 - 1], L'\u00fc');  // the letter DOS showed for 0x81
  EXPECT_EQ(wide[0xc9 - 1], L'\u2554');  // a box corner
  char back[256];
  ASSERT_EQ(WideCharToMultiByte(437, 0, wide, length, back, sizeof back, nullptr, nullptr), 255);
  EXPECT_EQ(std::string(back, 255), bytes);
}

TEST(WineHost, AHolderThatDeniesWritingMakesAWriterFailWithASharingViolation) {
  TempFolder folder;
  write_file(folder.file(L"a"), "held");
  const Handle holder = open(folder.file(L"a"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_TRUE(holder.valid()) << GetLastError();
  const Handle writer = open(folder.file(L"a"), GENERIC_WRITE, share_all, OPEN_EXISTING);
  EXPECT_FALSE(writer.valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  const Handle reader = open(folder.file(L"a"), GENERIC_READ, share_all, OPEN_EXISTING);
  EXPECT_TRUE(reader.valid()) << GetLastError();
}

// A public file is replaced whole by a rename; a reader that holds the old
// one, even sharing deletion, makes the rename fail instead (the target must
// be free to go), and nothing changes.
TEST(WineHost, AReplacementLandsWholeOnceNoReaderHoldsTheTarget) {
  TempFolder folder;
  write_file(folder.file(L"a"), "old");
  write_file(folder.file(L"b"), "new");
  const auto replace = [&] {
    return MoveFileExW(folder.file(L"b").c_str(), folder.file(L"a").c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  };
  {
    const Handle reader = open(folder.file(L"a"), GENERIC_READ, share_all, OPEN_EXISTING);
    ASSERT_TRUE(reader.valid()) << GetLastError();
    EXPECT_FALSE(replace());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(read_file(folder.file(L"a")), "old");
    EXPECT_EQ(read_file(folder.file(L"b")), "new");
  }
  ASSERT_TRUE(replace()) << GetLastError();
  EXPECT_EQ(read_file(folder.file(L"a")), "new");
  EXPECT_EQ(GetFileAttributesW(folder.file(L"b").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WineHost, TheStaticLibzipWritesAnArchiveAndReadsItBack) {
  TempFolder folder;
  const std::wstring wide = folder.file(L"a");
  const std::string path(wide.begin(), wide.end());  // the temporary folder's name is ASCII
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << error;
  static constexpr char text[] = "listing\r\n";
  zip_source_t* source = zip_source_buffer(archive, text, sizeof text - 1, 0);
  ASSERT_GE(zip_file_add(archive, "QCFILE.DIR", source, ZIP_FL_ENC_CP437), 0);
  ASSERT_EQ(zip_close(archive), 0);

  archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << error;
  zip_file_t* entry = zip_fopen(archive, "QCFILE.DIR", 0);
  ASSERT_NE(entry, nullptr);
  char buffer[32];
  const zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
  zip_fclose(entry);
  zip_discard(archive);
  EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), text);
}

}  // namespace
