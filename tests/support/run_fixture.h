#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/run_context.h"
#include "dos/platform.h"
#include "support/fixed_clock.h"
#include "support/memory_host_files.h"

namespace zephlist::testing {

// Records the programs it is asked to start instead of starting them; can
// be told to fail with a host error.
class RecordingStarter : public ProcessStarter {
 public:
  std::vector<std::string> programs;
  std::vector<std::vector<std::string>> started;  // the arguments, argv[0] first
  HostError result = HostError::none;
  // Called when a program is "run", e.g. to look at files the command uses.
  std::function<void(const std::vector<std::string>&)> on_run;
  HostError run_and_wait(const std::string& program, const std::vector<std::string>& arguments) override;
  // The command lines handed to the interpreter (the argument after "/C").
  std::vector<std::string> command_lines() const;
};

// Record bytes with fields set at their offsets; blank-filled texts.
class RecordBuilder {
 public:
  explicit RecordBuilder(std::size_t length) : bytes_(length, 0) {}
  RecordBuilder& text(std::size_t offset, std::size_t width, std::string_view value);
  RecordBuilder& int16(std::size_t offset, std::int16_t value);
  RecordBuilder& int32(std::size_t offset, std::int32_t value);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

std::string paths_record(std::string_view log_dir, std::string_view text_dir, std::string_view work_dir,
                         std::string_view area_data_dir);
std::string system_record(std::string_view system_name, std::int16_t mail_setting);
std::string area_record(std::string_view name, std::string_view description, std::int16_t flag);
std::string file_record(std::string_view name, std::int32_t size, std::string_view description,
                        std::int16_t removal_mark = 0, std::int16_t status_flags = 0);

// Drive C: at the host directory root, the current directory C:\BBS.
Drives bbs_drives(const std::string& root);

// An in-memory disk whose directory /drive plays drive C:, with a run's
// platform on it: a transcript console, a fixed clock and a recording command
// starter. The current directory is C:\BBS. The files go straight to the
// disk, or through a decorator of it that the test puts in between.
class RunFixture {
 public:
  explicit RunFixture(std::string keyboard = {});
  RunFixture(MemoryHostFiles& disk, HostFiles& host, std::string keyboard = {});
  ~RunFixture();

  // Host path of a DOS-like relative path below the drive root, "/" separated.
  std::string host(std::string_view relative) const { return root_ + "/" + std::string(relative); }
  // The host directory that plays drive C:.
  const std::string& root() const { return root_; }
  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  void make_dir(std::string_view relative) const;
  // Every file below the root with its bytes.
  std::map<std::string, std::string> snapshot() const;

  // A configured BBS: syspaths.cfg and main.cfg in C:\BBS with the log, text,
  // work and data directories below it.
  void write_standard_config(std::string_view system_name = "Harbour Light BBS", std::int16_t mail = 1);
  // The run's values as loading that configuration for `c:\files 555-0199` sets them.
  static RunContext standard_context();

  Platform& platform() { return *platform_; }
  Files& files() { return *files_; }
  MemoryHostFiles& disk() { return *disk_; }
  // The transcript so far: what the console shows is written out first.
  const std::string& transcript();
  FixedClock clock{{1994, 3, 15}, {21, 7, 33, 0}};
  RecordingStarter starter;

 private:
  void set_up(MemoryHostFiles& disk, HostFiles& host, std::string keyboard);

  std::unique_ptr<MemoryHostFiles> own_disk_;
  MemoryHostFiles* disk_ = nullptr;
  std::string root_ = "/drive";
  std::string transcript_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<CommandInterpreter> commands_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace zephlist::testing
