#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "dos/host_path.h"
#include "dos/name_case.h"
#include "host/files.h"
#include "host/signals.h"
#include "host/win32/error.h"
#include "host/win32/handle.h"
#include "host/win32/links.h"
#include "host/win32/replacement.h"
#include "host/win32/text.h"

namespace zephlist {

namespace {

// Other programs keep every use of a file the run has open: the BBS goes on
// reading, writing and renaming its files meanwhile.
constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How often, and how far apart, a replacement that an open file refuses is
// tried: two seconds in all.
constexpr int replace_attempts = 40;
constexpr DWORD replace_pause_ms = 50;
// ReadFile and WriteFile take at most this much in one call.
constexpr std::size_t largest_transfer = 1u << 30;

HANDLE handle_of(HostHandle file) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file)); }
HostHandle host_handle(HANDLE file) { return static_cast<HostHandle>(reinterpret_cast<std::intptr_t>(file)); }

// The Win32 form of a host path: backslashes, and a drive's root as "C:\"
// (a bare "C:" would be that drive's current directory).
std::wstring win32_path(const std::string& host_path) {
  std::wstring path = utf16_from_utf8(host_path);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  if (path.size() == 2 && path[1] == L':') path += L'\\';
  return path;
}

// The folder of a host path's entry, "." for a bare name.
std::string folder_or_here(const std::string& host_path) {
  const std::string_view folder = host_folder(host_path, HostSyntax::windows);
  return folder.empty() ? std::string(".") : std::string(folder);
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Windows counts 100 ns ticks from 1601.
constexpr std::int64_t ticks_from_1601_to_1970 = 116'444'736'000'000'000;

std::int64_t nanoseconds_since_1970(std::int64_t ticks) { return (ticks - ticks_from_1601_to_1970) * 100; }

std::int64_t nanoseconds_since_1970(const FILETIME& time) {
  return nanoseconds_since_1970(
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime));
}

std::int64_t nanoseconds_since_1970(const LARGE_INTEGER& time) { return nanoseconds_since_1970(time.QuadPart); }

HostFiles::EntryKind kind_of(DWORD attributes, DWORD type) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostFiles::EntryKind::directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0 || type != FILE_TYPE_DISK) return HostFiles::EntryKind::other;
  return HostFiles::EntryKind::file;
}

// Whether the entry at path, which the file system found by its own folding
// of letter case, is stored under a name that DOS takes for another file:
// Windows folds letters DOS does not (the Greek ones among them) and cannot
// hold both names, so that file is neither read nor changed. Names compare
// in code page 437 as Windows reads the one asked for, trailing dots and
// blanks left out; the entry's short name counts as its name too.
bool stored_under_another_name(const std::wstring& path) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;  // a drive's root, or gone meanwhile
  ::FindClose(search);
  std::wstring_view asked = host_name(path, HostSyntax::windows);
  while (!asked.empty() && (asked.back() == L'.' || asked.back() == L' ')) asked.remove_suffix(1);
  const std::string name = cp437_from_wide(asked);
  const auto is_name = [&](const wchar_t* stored) { return same_dos_name(name, cp437_from_wide(stored)); };
  return !is_name(entry.cFileName) && (entry.cAlternateFileName[0] == L'\0' || !is_name(entry.cAlternateFileName));
}

class Win32HostFiles final : public HostFiles {
 public:
  HostResult<HostHandle> open(const std::string& host_path, OpenMode mode, LastLink last_link) override {
    const std::wstring path = win32_path(host_path);
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::read_existing: break;
      case OpenMode::create_new: disposition = CREATE_NEW; break;
      // Emptied once it is known to be no link; CREATE_ALWAYS would also
      // refuse a hidden file and replace its attributes.
      case OpenMode::create_anew: access = GENERIC_WRITE, disposition = OPEN_ALWAYS; break;
      case OpenMode::read_write: access = GENERIC_READ | GENERIC_WRITE, disposition = OPEN_ALWAYS; break;
    }
    // The handle is not inheritable: commands never receive it.
    const auto create = [&](DWORD flags) {
      return ::CreateFileW(path.c_str(), access, share_everything, nullptr, disposition, flags, nullptr);
    };
    // Whether this open creates the file: some hosts say "it existed" for a
    // file they create at the end of a dangling link.
    const bool existed = disposition == OPEN_ALWAYS && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    UniqueHandle file(
        create(FILE_ATTRIBUTE_NORMAL | (last_link == LastLink::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0)));
    if (!file.valid()) return open_error(host_path);
    bool created = disposition == CREATE_NEW ||
                   (disposition == OPEN_ALWAYS && (!existed || ::GetLastError() != ERROR_ALREADY_EXISTS));
    const DWORD type = ::GetFileType(file.get());
    // Windows takes CON, AUX, COM1 and the like as devices in any folder; a
    // run must not wait on a keyboard or a port where a file belongs, nor
    // on a named pipe.
    if (type != FILE_TYPE_DISK && host_path != null_device()) return HostError::device_unavailable;
    if (type == FILE_TYPE_DISK) {
      if (!created && stored_under_another_name(path)) return HostError::access_denied;
      BY_HANDLE_FILE_INFORMATION information{};
      if (!::GetFileInformationByHandle(file.get(), &information)) return last_host_error();
      if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostError::access_denied;
      // Written in place, a file with a second name would change under that
      // name too: a shared file is refused, the program's own made anew.
      if (mode == OpenMode::read_write && last_link == LastLink::refuse && information.nNumberOfLinks > 1)
        return HostError::link_refused;
      if (mode == OpenMode::create_anew && information.nNumberOfLinks > 1) {
        file.reset();
        // Moved aside before it is deleted: while another name of the file
        // is open the deletion waits, and the name with it.
        const std::string aside =
            host_joined(host_folder(host_path, HostSyntax::windows),
                        temporary_name(host_name(host_path, HostSyntax::windows)), HostSyntax::windows);
        if (!::MoveFileExW(path.c_str(), win32_path(aside).c_str(), 0)) return open_error(host_path);
        ::DeleteFileW(win32_path(aside).c_str());
        // Exclusive: a name planted meanwhile, a link included, is refused.
        file.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, share_everything, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid()) return open_error(host_path);
        if (!::GetFileInformationByHandle(file.get(), &information)) return last_host_error();
        created = true;
      }
      // No file is created through a link, and none is used through one
      // in the last component when links are refused.
      if ((created || last_link == LastLink::refuse) && reached_through_link(file.get(), path)) {
        // A file created through a dangling link is taken away again.
        const std::wstring real = created ? final_path(file.get()) : std::wstring();
        file.reset();
        if (!real.empty()) ::DeleteFileW(real.c_str());
        return HostError::link_refused;
      }
      if (last_link == LastLink::refuse && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Some other reparse point, opened as itself: open what it stands for.
        file.reset(create(FILE_ATTRIBUTE_NORMAL));
        if (!file.valid()) return open_error(host_path);
      }
      if (mode == OpenMode::create_anew && !created) {
        if (const HostError error = shorten(host_handle(file.get()), 0); error != HostError::none) return error;
      }
    }
    return host_handle(file.release());
  }

  HostResult<std::size_t> read_at(HostHandle file, std::span<unsigned char> buffer, std::int64_t offset) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      OVERLAPPED where = at_offset(static_cast<std::uint64_t>(offset) + done);
      DWORD got = 0;
      const auto size = static_cast<DWORD>(std::min(buffer.size() - done, largest_transfer));
      if (!::ReadFile(handle_of(file), buffer.data() + done, size, &got, &where)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        return last_host_error();
      }
      if (got == 0) break;  // end of file
      done += got;
    }
    return done;
  }

  HostResult<std::size_t> write_at(HostHandle file, std::span<const unsigned char> bytes,
                                   std::int64_t offset) override {
    return write_all(file, bytes,
                     [&](std::size_t done) { return at_offset(static_cast<std::uint64_t>(offset) + done); });
  }

  HostResult<std::size_t> append(HostHandle file, std::span<const unsigned char> bytes) override {
    // Both offsets all ones: the system writes at the end as it is then, in
    // one step, as a handle opened for FILE_APPEND_DATA alone would.
    return write_all(file, bytes, [](std::size_t) { return at_offset(~std::uint64_t{0}); });
  }

  HostResult<std::int64_t> length(HostHandle file) override {
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK) return std::int64_t{0};  // the null device
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(file), &size)) return last_host_error();
    return static_cast<std::int64_t>(size.QuadPart);
  }

  HostError shorten(HostHandle file, std::int64_t length) override {
    // Every read and write names its offset, so the file pointer is free.
    LARGE_INTEGER end{};
    end.QuadPart = length;
    return ::SetFilePointerEx(handle_of(file), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle_of(file))
               ? HostError::none
               : last_host_error();
  }

  HostError close(HostHandle file) override {
    if (temporaries_.erase(file) != 0) {
      // Not put in place: gone with its handle.
      FILE_DISPOSITION_INFO dispose{};
      dispose.DeleteFile = TRUE;
      ::SetFileInformationByHandle(handle_of(file), FileDispositionInfo, &dispose, sizeof dispose);
    }
    HostError error = ::CloseHandle(handle_of(file)) ? HostError::none : last_host_error();
    if (const auto placed = placed_.find(file); placed != placed_.end()) {
      // The new name reaches the disk before the run goes on, as
      // MOVEFILE_WRITE_THROUGH makes a move do: a flush of its folder, once
      // this run's handle is gone. Neither the file nor anything holding it
      // open meanwhile, which would keep another run from replacing it. A
      // folder the host cannot flush keeps its names by its own rules.
      const std::wstring folder = win32_path(placed->second);
      placed_.erase(placed);
      const UniqueHandle names(::CreateFileW(folder.c_str(), GENERIC_WRITE, share_everything, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (names.valid() && !::FlushFileBuffers(names.get())) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_INVALID_FUNCTION && code != ERROR_ACCESS_DENIED && code != ERROR_NOT_SUPPORTED &&
            error == HostError::none)
          error = host_error_from_win32(code);
      }
    }
    return error;
  }

  HostResult<HostHandle> create_temporary(const std::string& host_path) override {
    // The file it replaces must be one the program could write in place;
    // its hidden and system marks pass to the new one.
    DWORD kept_attributes = 0;
    {
      const std::wstring target = win32_path(host_path);
      UniqueHandle old(::CreateFileW(target.c_str(), GENERIC_WRITE, share_everything, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (old.valid()) {
        if (::GetFileType(old.get()) != FILE_TYPE_DISK) return HostError::device_unavailable;
        if (stored_under_another_name(target)) return HostError::access_denied;
        if (reached_through_link(old.get(), target)) return HostError::link_refused;
        BY_HANDLE_FILE_INFORMATION information{};
        if (!::GetFileInformationByHandle(old.get(), &information)) return last_host_error();
        // Read-only for every user, whatever the host would let this one do.
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return HostError::access_denied;
        kept_attributes = information.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
      } else if (const HostError error = open_error(host_path); error != HostError::not_found) {
        return error;
      }
    }
    const std::string directory = folder_or_here(host_path);
    const std::string name(host_name(host_path, HostSyntax::windows));
    remove_leftovers(directory, name);
    for (;;) {
      const std::string temporary = host_joined(directory, temporary_name(name), HostSyntax::windows);
      // Others may read it, but not delete it while this run lives: that is
      // how a later run tells a leftover from a file in use. Hidden until it
      // is put in place, so callers listing the folder do not see it.
      UniqueHandle file(::CreateFileW(win32_path(temporary).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | kept_attributes, nullptr));
      if (!file.valid()) {
        if (::GetLastError() == ERROR_FILE_EXISTS) continue;
        return open_error(temporary);
      }
      const HostHandle handle = host_handle(file.release());
      temporaries_.emplace(handle, kept_attributes);
      return handle;
    }
  }

  HostError put_in_place(HostHandle file, const std::string& host_path) override {
    const auto found = temporaries_.find(file);
    if (found == temporaries_.end()) return HostError::other;
    // It takes the marks of the file it replaces, and no longer hides, the
    // moment before it takes that file's name; marked changed, as any new
    // file is, for backup programs.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE | found->second;
    if (!::SetFileInformationByHandle(handle_of(file), FileBasicInfo, &basic, sizeof basic)) return last_host_error();
    // Its data reaches the disk before its name does.
    if (!::FlushFileBuffers(handle_of(file))) return last_host_error();
    const std::wstring target = win32_path(host_path);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    // Windows replaces no file that another program has open. A reader (the
    // archiver, a virus scanner, another run flushing) holds it a moment
    // only, so a refusal is tried again for up to two seconds.
    for (int attempt = 1;
         !::SetFileInformationByHandle(handle_of(file), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
         ++attempt) {
      const HostError error = replacement_error(target);
      if (error != HostError::sharing_violation || attempt == replace_attempts || pending_signal() != 0) return error;
      ::Sleep(replace_pause_ms);
    }
    temporaries_.erase(found);
    placed_.emplace(file, folder_or_here(host_path));
    return HostError::none;
  }

  HostResult<Status> status(const std::string& host_path) override {
    const std::wstring path = win32_path(host_path);
    // Links followed; folders open only with backup semantics.
    UniqueHandle entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_everything, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) {
      const HostError error = open_error(host_path);
      if (error == HostError::not_found) return Status{};
      if (error == HostError::path_not_found) return error;
      // Held in a way that lets nobody open it (a file being deleted): what
      // its folder says about it.
      WIN32_FILE_ATTRIBUTE_DATA attributes{};
      if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) return error;
      if (stored_under_another_name(path)) return HostError::access_denied;
      const std::int64_t written = nanoseconds_since_1970(attributes.ftLastWriteTime);
      return Status{kind_of(attributes.dwFileAttributes, FILE_TYPE_DISK), {written, written, 0, 0}};
    }
    if (::GetFileType(entry.get()) == FILE_TYPE_DISK && stored_under_another_name(path))
      return HostError::access_denied;
    return status_of(entry.get());
  }

  HostResult<Status> handle_status(HostHandle file) override {
    // A pipe or device has no file information to ask for.
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK) return Status{EntryKind::other, {}, 1};
    return status_of(handle_of(file));
  }

  HostResult<std::vector<std::string>> list_directory(const std::string& host_path) override {
    std::wstring pattern = win32_path(host_path);
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
      const HostError error = last_host_error();
      if (error == HostError::not_found) return names;  // nothing in it, not even "."
      // A file where the folder belongs (which some hosts call a bad name),
      // or no folder there.
      const EntryKind kind = kind_at(host_path);
      if (kind == EntryKind::file) return HostError::path_not_found;
      if (kind == EntryKind::none) return missing_or_blocked(host_path);
      return error;
    }
    do {
      const std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..") names.push_back(utf8_from_utf16(name));
    } while (::FindNextFileW(search, &entry));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return host_error_from_win32(error);
    std::sort(names.begin(), names.end());  // char_traits compares as unsigned bytes
    return names;
  }

  HostError remove(const std::string& host_path) override {
    const std::wstring path = win32_path(host_path);
    if (stored_under_another_name(path)) return HostError::access_denied;
    return ::DeleteFileW(path.c_str()) ? HostError::none : last_host_error();
  }

  std::int64_t clock() override {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return nanoseconds_since_1970(now);
  }

  // Windows has no file-size limit of a process.
  std::int64_t file_size_limit() override { return std::numeric_limits<std::int64_t>::max(); }

  std::string null_device() const override { return "//./NUL"; }

 private:
  static HostResult<Status> status_of(HANDLE entry) {
    FILE_BASIC_INFO basic{};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandle(entry, &information))
      return last_host_error();
    Status result;
    result.kind = kind_of(information.dwFileAttributes, ::GetFileType(entry));
    result.stamp = {nanoseconds_since_1970(basic.LastWriteTime), nanoseconds_since_1970(basic.ChangeTime),
                    information.dwVolumeSerialNumber,
                    (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    result.links = information.nNumberOfLinks;
    return result;
  }

  // Why a file could not be moved over target. Windows replaces no file that
  // some program has open: that is the sharing case, unlike a target that is
  // read-only or a folder.
  static HostError replacement_error(const std::wstring& target) {
    const HostError error = last_host_error();
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (error == HostError::access_denied && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0)
      return HostError::sharing_violation;
    return error;
  }

  // What stands at a path, as far as the host can tell.
  EntryKind kind_at(const std::string& host_path) {
    const auto found = status(host_path);
    return found.ok() ? found.value().kind : EntryKind::none;
  }

  // Windows says "path not found" both for a folder missing on the way, which
  // is a missing entry as elsewhere (not_found), and for a file standing where
  // a folder belongs, which is the path's fault (path_not_found): the nearest
  // entry that exists on the way tells which.
  HostError missing_or_blocked(const std::string& host_path) {
    for (std::string_view folder = host_folder(host_path, HostSyntax::windows); !folder.empty();) {
      const EntryKind kind = kind_at(std::string(folder));
      if (kind == EntryKind::directory) return HostError::not_found;
      if (kind != EntryKind::none) return HostError::path_not_found;
      const std::string_view above = host_folder(folder, HostSyntax::windows);
      if (above == folder) break;  // the root
      folder = above;
    }
    return HostError::path_not_found;
  }

  // Why the file could not be opened.
  HostError open_error(const std::string& host_path) {
    const HostError error = last_host_error();
    return error == HostError::path_not_found ? missing_or_blocked(host_path) : error;
  }

  // The temporary files not yet put in place, with the hidden and system
  // marks they take when they are.
  std::map<HostHandle, DWORD> temporaries_;
  // The temporary files put in place, with their folders, until closed.
  std::map<HostHandle, std::string> placed_;

  // Writes all the bytes, each piece where `where` says, until the host takes
  // no more (a short write) or fails.
  template <typename Where>
  static HostResult<std::size_t> write_all(HostHandle file, std::span<const unsigned char> bytes, Where where) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED position = where(done);
      DWORD put = 0;
      const auto size = static_cast<DWORD>(std::min(bytes.size() - done, largest_transfer));
      if (!::WriteFile(handle_of(file), bytes.data() + done, size, &put, &position)) {
        // What did reach the file is a short write; nothing at all, the error.
        if (done > 0 && host_error_from_win32(::GetLastError()) == HostError::no_space) break;
        return last_host_error();
      }
      if (put == 0) break;
      done += put;
    }
    return done;
  }
};

}  // namespace

HostFiles& host_files() {
  static Win32HostFiles files;
  return files;
}

// A run keeps its account here, and links and reparse points are refused
// where a file belongs whoever made them: no owner decides.
void guard_links_below_folders(std::vector<std::string>) {}

// Not inherited by commands ("N").
std::optional<std::string> read_settings_file(const std::string& host_path, std::size_t limit, std::string& reason) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::_wfopen(utf16_from_utf8(host_path).c_str(), L"rbN"),
                                                             &std::fclose);
  if (!file) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  const DWORD type = ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file.get()))));
  if (type != FILE_TYPE_DISK && host_path != host_files().null_device()) {
    reason = "not a regular file";
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (text.size() + count > limit) {
      reason = "larger than " + std::to_string(limit) + " bytes";
      return std::nullopt;
    }
    text.append(buffer, count);
  }
  if (std::ferror(file.get())) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  return text;
}

}  // namespace zephlist
