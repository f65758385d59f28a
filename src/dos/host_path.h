#pragma once

#include <string>
#include <string_view>

#include "dos/drives.h"

namespace zephlist {

// A host path's parts as text. A separator is '/', and '\\' too in Windows
// syntax; on POSIX '\\' is a character of a name.

// The folder a host path names its last entry in: the text before its last
// separator, "/" for an entry of the root ("/x", "/"), empty when the path
// holds no separator.
std::string_view host_folder(std::string_view path, HostSyntax syntax);
std::wstring_view host_folder(std::wstring_view path, HostSyntax syntax);

// The last name of a host path: the text after its last separator, the
// whole path when it holds none, empty after a trailing separator.
std::string_view host_name(std::string_view path, HostSyntax syntax);
std::wstring_view host_name(std::wstring_view path, HostSyntax syntax);

// name in folder, joined by '/' (which both syntaxes read) unless folder
// ends in a separator; name alone when folder is empty.
std::string host_joined(std::string_view folder, std::string_view name, HostSyntax syntax);

}  // namespace zephlist
