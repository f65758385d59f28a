#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "command_line.h"
#include "dos/drives.h"
#include "dos/path_resolver.h"
#include "host/files.h"
#include "host/interpreter.h"

namespace zephlist {

// Status when a command is refused or fails, as POSIX shells report it.
constexpr int status_refused = 1;

// The files a command line names, its redirections' and DEL's, on the DOS
// drives, which are set up only when a DOS path has to be resolved. Every
// refusal is said as the interpreter says it, one line each.
class CommandFiles {
 public:
  // The drives, or the message why there are none.
  using FindDrives = std::function<std::variant<Drives, std::string>()>;
  // Puts an open file on a standard stream for the program run next.
  using AttachStream = std::function<HostError(StandardStream, HostHandle, bool append)>;
  using Say = std::function<void(std::string_view)>;

  CommandFiles(HostFiles& files, FindDrives find_drives, AttachStream attach, Say say)
      : files_(files), find_drives_(std::move(find_drives)), attach_(std::move(attach)), say_(std::move(say)) {}

  // Opens the command's redirections onto their streams, input first. An
  // input may be a sysop's link; an output is never written through one.
  // Neither open waits on a FIFO or device; each must be a regular file (or
  // the null device), an output one with no other name, emptied by ">" only
  // once that is known. False, said why, when one may not be used.
  bool apply_redirections(const ParsedCommand& command);

  // DEL file: one file, no wildcards (a wildcard is no DOS file name). The
  // exit status.
  int delete_file(const std::vector<std::string>& words);

 private:
  std::optional<HostPath> host_path(std::string_view dos_path);
  void report(FailureKind kind, std::string_view dos_path);
  std::optional<std::string> checked_for_use(HostHandle file, const HostPath& path, StandardStream stream,
                                             bool append);
  bool redirect(const std::string& dos_path, StandardStream stream, bool append);

  HostFiles& files_;
  FindDrives find_drives_;
  AttachStream attach_;
  Say say_;
  std::optional<PathResolver> resolver_;
};

}  // namespace zephlist
