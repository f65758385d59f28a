#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zephlist {

// The full path of an open file, links resolved; empty when the host cannot tell.
std::wstring final_path(HANDLE file);

// Whether the file was reached through a link in the last component of path:
// a symbolic link or junction (other reparse points, such as placeholders of
// synchronised folders, are ordinary files) opened as itself, or (where links are followed
// whatever the flags say, as on a Unix file system under a compatibility
// layer) a file whose own name is not the one opened.
bool reached_through_link(HANDLE file, std::wstring_view path);

}  // namespace zephlist
