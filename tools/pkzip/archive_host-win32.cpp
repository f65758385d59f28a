// The archiver's host file operations on Windows. Windows has no unnamed
// files: the new archive is written under a temporary name beside the old
// one, held open without delete sharing (so a later run can tell that its
// owner lives), and renamed over the archive through its handle.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "archive_host.h"
#include "host/win32/links.h"
#include "host/win32/replacement.h"
#include "host/win32/text.h"

namespace zephlist {

struct HostAccess {
  static HANDLE handle(const HostFile& file) { return reinterpret_cast<HANDLE>(file.handle_); }
  static HostFile adopt(HANDLE handle) {
    return HostFile(handle == INVALID_HANDLE_VALUE ? HostFile::closed : reinterpret_cast<std::intptr_t>(handle));
  }
  static TemporaryFile temporary(HostFile file, std::string name) { return {std::move(file), std::move(name)}; }
};

namespace {

HANDLE handle_of(const HostFile& file) { return HostAccess::handle(file); }

HostFault fault(DWORD error_code) {
  wchar_t* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error_code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = text != nullptr ? utf8_from_utf16(text) : "error " + std::to_string(error_code);
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
  const bool missing = error_code == ERROR_FILE_NOT_FOUND;
  return {missing ? HostFault::Kind::missing : HostFault::Kind::other, words};
}

HostFault last_fault() { return fault(::GetLastError()); }

// Every opener may go on reading and writing; only a temporary file, held
// by its run, denies deleting it.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A regular file, opened without waiting on a pipe or device; with
// last_link_refused a reparse point in the last component is refused.
HostOutcome<HostFile> open_regular(const std::string& path, bool last_link_refused) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (last_link_refused ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HostFile file = HostAccess::adopt(
      ::CreateFileW(utf16_from_utf8(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, flags, nullptr));
  if (handle_of(file) == INVALID_HANDLE_VALUE || handle_of(file) == nullptr) {
    const DWORD error_code = ::GetLastError();
    // A folder opens only for listing.
    const DWORD attributes = ::GetFileAttributesW(utf16_from_utf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return HostFault{HostFault::Kind::not_regular, "not a regular file"};
    }
    return fault(error_code);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle_of(file), &information)) {
    return HostFault{HostFault::Kind::not_regular, "not a regular file"};
  }
  if (last_link_refused && reached_through_link(handle_of(file), utf16_from_utf8(path))) {
    return HostFault{HostFault::Kind::symbolic_link, "a symbolic link"};
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return HostFault{HostFault::Kind::not_regular, "not a regular file"};
  }
  return file;
}

// The folder a directory handle stands for, links resolved.
std::wstring folder_of(const HostFile& directory) {
  const std::wstring path = final_path(handle_of(directory));
  return path.empty() ? path : path + L"\\";
}

// The part of a transfer one call takes.
DWORD chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)); }

// A read or write at a file offset.
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Ctrl-C and Ctrl-Break wait while a temporary file exists, so that an
// interrupt does not leave it behind; one that arrived meanwhile ends the
// archiver once the file is gone or in place.
std::atomic<int> temporaries{0};
std::atomic<DWORD> held_event{0};
std::atomic<bool> event_held{false};

BOOL WINAPI hold_while_writing(DWORD event) {
  if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || temporaries.load() == 0) return FALSE;
  held_event.store(event);
  event_held.store(true);
  return TRUE;
}

void temporary_created() {
  if (temporaries.fetch_add(1) == 0) ::SetConsoleCtrlHandler(hold_while_writing, TRUE);
}

void temporary_gone() {
  if (temporaries.fetch_sub(1) != 1) return;
  ::SetConsoleCtrlHandler(hold_while_writing, FALSE);
  if (event_held.load()) ::ExitProcess(held_event.load() == CTRL_C_EVENT ? STATUS_CONTROL_C_EXIT : 128 + 21);
}

}  // namespace

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != closed) ::CloseHandle(handle_of(*this));
    handle_ = other.handle_;
    other.handle_ = closed;
  }
  return *this;
}

HostFile::~HostFile() {
  if (handle_ != closed) ::CloseHandle(handle_of(*this));
}

HostOutcome<std::size_t> HostFile::read(std::span<unsigned char> buffer) {
  DWORD got = 0;
  if (!::ReadFile(handle_of(*this), buffer.data(), chunk(buffer.size()), &got, nullptr)) {
    // A pipe whose writer has gone is its end.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_fault();
  }
  return static_cast<std::size_t>(got);
}

HostOutcome<std::size_t> HostFile::read_at(std::uint64_t offset, std::span<unsigned char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    OVERLAPPED at = at_offset(offset + done);
    DWORD got = 0;
    if (!::ReadFile(handle_of(*this), buffer.data() + done, chunk(buffer.size() - done), &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return last_fault();
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::optional<HostFault> HostFile::write_at(std::uint64_t offset, std::span<const unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at = at_offset(offset + done);
    DWORD written = 0;
    if (!::WriteFile(handle_of(*this), bytes.data() + done, chunk(bytes.size() - done), &written, &at)) {
      return last_fault();
    }
    if (written == 0) return fault(ERROR_DISK_FULL);
    done += written;
  }
  return std::nullopt;
}

HostOutcome<FileFacts> HostFile::facts() {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle_of(*this), &information)) return last_fault();
  // 100-nanosecond intervals since 1601 to seconds since 1970.
  const std::uint64_t ticks = (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                              information.ftLastWriteTime.dwLowDateTime;
  const std::uint64_t size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  return FileFacts{size, static_cast<std::time_t>(ticks / 10'000'000 - 11'644'473'600ULL), 0};
}

TemporaryFile::~TemporaryFile() {
  if (name_.empty()) return;
  // Closed first: the file denies deleting while it is open.
  file_ = HostFile();
  ::DeleteFileW(utf16_from_utf8(name_).c_str());
  temporary_gone();
}

HostOutcome<ArchiveLocation> ArchiveLocation::open(const std::string& archive_path) {
  const std::size_t separator = archive_path.find_last_of("\\/");
  const std::string directory = separator == std::string::npos ? "." : archive_path.substr(0, separator + 1);
  const std::string name = separator == std::string::npos ? archive_path : archive_path.substr(separator + 1);
  HostFile folder = HostAccess::adopt(::CreateFileW(utf16_from_utf8(directory).c_str(), FILE_LIST_DIRECTORY, share_all,
                                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle_of(folder) == INVALID_HANDLE_VALUE || handle_of(folder) == nullptr) return last_fault();
  return ArchiveLocation(std::move(folder), name);
}

HostOutcome<HostFile> ArchiveLocation::open_archive() {
  return open_regular(utf8_from_utf16(folder_of(directory_)) + name_, true);
}

HostOutcome<TemporaryFile> ArchiveLocation::create_temporary(std::optional<unsigned> permissions) {
  remove_leftovers();
  return create_named_temporary(permissions);
}

// Permissions are the folder's on Windows: the new file inherits them.
HostOutcome<TemporaryFile> ArchiveLocation::create_named_temporary(std::optional<unsigned>) {
  const std::string folder = utf8_from_utf16(folder_of(directory_));
  if (folder.empty()) return last_fault();
  for (;;) {
    const std::string path = folder + temporary_name(name_);
    temporary_created();
    HostFile file = HostAccess::adopt(::CreateFileW(utf16_from_utf8(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                                    FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                                    nullptr));
    if (handle_of(file) == INVALID_HANDLE_VALUE || handle_of(file) == nullptr) {
      const DWORD error_code = ::GetLastError();
      temporary_gone();
      if (error_code == ERROR_FILE_EXISTS) continue;
      return fault(error_code);
    }
    return HostAccess::temporary(std::move(file), path);
  }
}

void ArchiveLocation::remove_leftovers() {
  std::wstring folder = folder_of(directory_);
  if (folder.empty()) return;
  folder.pop_back();  // its closing backslash
  zephlist::remove_leftovers(utf8_from_utf16(folder), name_);
}

std::optional<HostFault> ArchiveLocation::put_in_place(TemporaryFile& temporary) {
  const std::wstring target = folder_of(directory_) + utf16_from_utf8(name_);
  // Renamed through its handle, so no other run takes it for a leftover.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  if (!::SetFileInformationByHandle(handle_of(temporary.file_), FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
    return last_fault();
  }
  temporary.name_.clear();
  temporary.file_ = HostFile();
  temporary_gone();
  return std::nullopt;
}

HostOutcome<HostFile> open_input(const std::string& path) { return open_regular(path, false); }

HostFile standard_input() {
  HANDLE duplicate = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_INPUT_HANDLE), ::GetCurrentProcess(), &duplicate, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
  return HostAccess::adopt(duplicate == nullptr ? INVALID_HANDLE_VALUE : duplicate);
}

unsigned usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// Windows has no file size limit that ends a process.
void let_oversized_writes_fail() {}

}  // namespace zephlist
