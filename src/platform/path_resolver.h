#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/host_files.h"

namespace zephlist {

// Where a DOS path leads on the host.
struct HostPath {
  std::string directory;  // where the file is, or would be created
  std::string path;
  bool null_device = false;  // NUL: path is the host's null device
};

// Resolves DOS paths on the mapped drives: each component looked up
// case-insensitively, the exact spelling first, else the first match in
// byte order; the last component keeps the given spelling when no entry
// matches it. Shared by the program and its bundled tools.
class PathResolver {
 public:
  PathResolver(HostFiles& host, Drives drives) : host_(host), drives_(std::move(drives)) {}

  // A directory on the way that does not exist, or an unmapped drive, is
  // path_not_found; a text no DOS path may be is bad_file_name.
  std::variant<HostPath, FailureKind> resolve(std::string_view dos_path);

 private:
  // The entry of directory that name stands for; a failure to list it as
  // the failure it is.
  std::variant<std::string, FailureKind> lookup(const std::string& directory, const std::string& name);

  HostFiles& host_;
  Drives drives_;
};

}  // namespace zephlist
