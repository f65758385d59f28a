#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "dos/directory_names.h"
#include "dos/drives.h"
#include "dos/failure.h"
#include "host/files.h"

namespace zephlist {

// Where a DOS path leads on the host.
struct HostPath {
  std::string directory;  // where the file is, or would be created
  std::string path;
  bool null_device = false;  // NUL: path is the host's null device
};

// Resolves DOS paths on the mapped drives, component by component against
// what exists: each name looked up ignoring case as DOS folds it (the exact
// spelling first, else the first match in byte order), "." and ".." applied
// to the directory reached so far, never above the drive's root. The last
// component keeps the given spelling when no entry matches it. Shared by the
// program and its bundled tools.
class PathResolver {
 public:
  PathResolver(HostFiles& host, Drives drives)
      : host_(host), names_(host, drives.syntax), drives_(std::move(drives)) {}

  // A directory on the way that does not exist or is no directory, or an
  // unmapped drive, is path_not_found; a text no DOS path may be is
  // bad_file_name; on a Windows host, a component naming a Windows device
  // (NUL as the whole path's null device aside) is device_unavailable; a host
  // error while looking a component up is the failure the error stands for.
  std::variant<HostPath, FailureKind> resolve(std::string_view dos_path);

  // The caller has created the file at `where`, which resolve() found
  // absent; a host error on the way as the failure it stands for.
  std::optional<FailureKind> created(const HostPath& where);

 private:
  HostFiles& host_;
  DirectoryNames names_;
  Drives drives_;
};

}  // namespace zephlist
