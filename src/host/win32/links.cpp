/*
 * Judges an already open handle in two steps, first by its own reparse tag, then by comparing the
 * last name asked for with the one the system reports.
 */
#include "host/win32/links.h"

#include "dos/host_path.h"

namespace zephlist {

namespace {

// Symbolic links and junctions are the links a written file is never reached
// through; other reparse points (placeholders of synchronised folders) are
// ordinary files.
bool is_link(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

std::wstring final_path(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  // A buffer too small returns the size needed, terminator included: 301 for a 300-character path.
  if (length >= path.size()) {
    path.resize(length);
    length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  // A failed call (0), or a path grown since the first call, gives an empty result.
  path.resize(length < path.size() ? length : 0);
  return path;
}

bool reached_through_link(HANDLE file, std::wstring_view path) {
  // A link opened as itself keeps its own name, so the name comparison below would miss it.
  if (is_link(file)) return true;
  const std::wstring real = final_path(file);
  const std::wstring_view opened = host_name(path, HostSyntax::windows);
  const std::wstring_view found = host_name(real, HostSyntax::windows);
  // Case is ignored: BBS.LOG matches bbs.log, while link resolved to target differs. An unknown
  // real path counts as no link.
  return !real.empty() && ::CompareStringOrdinal(opened.data(), static_cast<int>(opened.size()), found.data(),
                                                 static_cast<int>(found.size()), TRUE) != CSTR_EQUAL;
}

}  // namespace zephlist
