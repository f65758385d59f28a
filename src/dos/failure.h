#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "host/error.h"

namespace zephlist {

// The messages a run can end with when an operation fails.
enum class FailureKind : std::uint8_t {
  path_not_found,
  bad_file_name,
  path_file_access_error,
  permission_denied,
  too_many_files,
  disk_full,
  advanced_feature_unavailable,
  disk_not_ready,
  disk_media_error,
  device_unavailable,
  device_fault,
  device_timeout,
  out_of_paper,
  device_io_error,
  out_of_memory,
  illegal_function_call,
  input_past_end_of_file,
  output_pipe_closed,  // no DOS message names it: standard output's reader went away
  unprintable_error,
};

// The report's text for a failure, e.g. "Path not found".
std::string_view failure_message(FailureKind kind);

// First group of the report's code location: the file, device or command
// that was being worked on. The values are part of the report's format that
// sysops quote back to us, so they never change between builds.
enum class Site : std::uint16_t {
  keyboard = 0x0001,
  console = 0x0002,
  memory = 0x0003,            // the program's own memory
  program = 0x0004,           // the program's own work
  paths_file = 0x0010,        // syspaths.cfg
  system_file = 0x0011,       // main.cfg
  activity_log = 0x0012,      // bbs.log
  catalogue = 0x0020,         // database.cfg
  area_data = 0x0021,         // an area's .DAT file
  listing = 0x0030,           // QCFILE.DIR
  description_file = 0x0040,  // FILE_ID.DIZ
  comment_file = 0x0041,      // ZIPCOMNT.TXT
  command_1 = 0x0051,         // add FILE_ID.DIZ to the archive
  command_2 = 0x0052,         // delete FILE_ID.DIZ
  command_3 = 0x0053,         // add the listing to the archive
  command_4 = 0x0054,         // set the archive comment
};

// Second group of the code location: what was being done to the site.
enum class Operation : std::uint16_t {
  open = 0x0001,  // resolving the path and opening (an absent file's creation included)
  read = 0x0003,
  write = 0x0004,  // writing out a buffer
  close = 0x0005,
  length = 0x0006,         // asking for a file's length
  start = 0x0007,          // starting the command interpreter
  check_command = 0x0008,  // checking a command line before it is run
  allocate = 0x0009,
  run = 0x000A,  // anything else the program does
};

struct CodeLocation {
  Site site;
  Operation operation;
};

// "SSSS:OOOO": four upper-case hexadecimal digits of the site, a colon, four
// of the operation.
std::string code_location_text(CodeLocation where);

// The one mapping of host errors to failure messages. A host short of memory
// is "Out of memory" whatever the operation; starting a command fails
// otherwise with "Illegal function call".
FailureKind failure_from_host_error(HostError error, Operation operation);

// The one failure type: thrown where an operation fails, caught at the top
// of the run, which writes the fatal-failure report.
class Failure : public std::exception {
 public:
  Failure(FailureKind kind, CodeLocation where) : kind_(kind), where_(where) {}
  FailureKind kind() const { return kind_; }
  CodeLocation where() const { return where_; }
  const char* what() const noexcept override;

 private:
  FailureKind kind_;
  CodeLocation where_;
};

// Thrown when a signal that stops the run arrived (host/signals.h names
// them); the run ends with 128 + the signal's number after files are closed
// and the terminal is restored.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal_number) : signal_number_(signal_number) {}
  int signal_number() const { return signal_number_; }
  const char* what() const noexcept override { return "interrupted"; }

 private:
  int signal_number_;
};

}  // namespace zephlist
