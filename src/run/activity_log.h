#pragma once

#include <string>
#include <string_view>

#include "dos/files.h"

namespace zephlist {

// Appends the run's lines to the BBS log, bbs.log in the log directory,
// opening and closing the file in the shared append mode for every line.
class ActivityLog {
 public:
  explicit ActivityLog(Files& files) : files_(files) {}

  // The log directory: empty (the current directory) or ending in a backslash.
  void set_directory(std::string prefix) { prefix_ = std::move(prefix); }
  std::string log_path() const { return prefix_ + "bbs.log"; }

  // "CH 0 " + text + CR LF.
  void append_line(std::string_view text);

 private:
  Files& files_;
  std::string prefix_;
};

}  // namespace zephlist
