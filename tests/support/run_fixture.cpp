/*
 * Sets up what a run of the program needs in a test: a disk in memory, a console that writes to a
 * transcript, the file registry and a command interpreter whose starter records calls. The record
 * functions build fixed-width binary records through RecordBuilder, and write_standard_config puts
 * two of them on the disk. Tests prepare and inspect files directly on the disk, while the
 * program's side goes through the HostFiles given to the registry.
 */
#include "support/run_fixture.h"

#include <utility>

#include "bbsdata/catalogue.h"
#include "bbsdata/config_loader.h"
#include "support/test_console.h"

namespace zephlist::testing {

// The call is recorded before on_run, so the hook can already see it in started, and result is
// read after the hook, which may therefore set it.
HostError RecordingStarter::run_and_wait(const std::string& program, const std::vector<std::string>& arguments) {
  started.push_back(arguments);
  programs.push_back(program);
  if (on_run) on_run(arguments);
  return result;
}

// Takes the last argument of each call, so every recorded call must have at least one.
std::vector<std::string> RecordingStarter::command_lines() const {
  std::vector<std::string> lines;
  for (const auto& call : started) lines.push_back(call.back());
  return lines;
}

// Pads with spaces and cuts what is too long: "GAMES" in a width of 8 gets three spaces after it,
// and an empty value blanks the field.
RecordBuilder& RecordBuilder::text(std::size_t offset, std::size_t width, std::string_view value) {
  for (std::size_t i = 0; i < width; ++i) bytes_[offset + i] = i < value.size() ? value[i] : ' ';
  return *this;
}

// Low byte first: -2 is 0xFFFE and is stored as FE FF. Going through the unsigned type keeps the
// sign out of the shift.
RecordBuilder& RecordBuilder::int16(std::size_t offset, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  bytes_[offset] = static_cast<char>(bits & 0xFF);
  bytes_[offset + 1] = static_cast<char>(bits >> 8);
  return *this;
}

// Low byte first, as in int16: 1000 is 0x3E8 and is stored as E8 03 00 00.
RecordBuilder& RecordBuilder::int32(std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes_[offset + static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return *this;
}

// Nine text fields of 40 bytes each, from offset 0 to 320. Only the four directories passed in are
// filled; the rest are blanked with spaces.
std::string paths_record(std::string_view log_dir, std::string_view text_dir, std::string_view work_dir,
                         std::string_view area_data_dir) {
  return RecordBuilder(paths_record_length)
      .text(0, 40, "")
      .text(40, 40, "")
      .text(80, 40, log_dir)
      .text(120, 40, "")
      .text(160, 40, text_dir)
      .text(200, 40, "")
      .text(240, 40, work_dir)
      .text(280, 40, area_data_dir)
      .text(320, 40, "")
      .bytes();
}

std::string system_record(std::string_view system_name, std::int16_t mail_setting) {
  return RecordBuilder(system_record_length).text(0, 40, system_name).int16(348, mail_setting).bytes();
}

std::string area_record(std::string_view name, std::string_view description, std::int16_t flag) {
  return RecordBuilder(area_record_length).text(0, 8, name).text(40, 32, description).int16(99, flag).bytes();
}

std::string file_record(std::string_view name, std::int32_t size, std::string_view description,
                        std::int16_t removal_mark, std::int16_t status_flags) {
  return RecordBuilder(file_record_length)
      .text(268, 64, description)
      .int16(332, removal_mark)
      .int16(374, status_flags)
      .int32(378, size)
      .text(382, 12, name)
      .bytes();
}

// Drive letters index roots from A, so C is entry 2. The current directory is BBS, which set_up
// creates.
Drives bbs_drives(const std::string& root) {
  Drives drives;
  drives.roots['C' - 'A'] = root;
  drives.current_drive = 'C';
  drives.current_dir = {"BBS"};
  return drives;
}

RunFixture::RunFixture(std::string keyboard) : own_disk_(std::make_unique<MemoryHostFiles>()) {
  set_up(*own_disk_, *own_disk_, std::move(keyboard));
}

// For tests that put another HostFiles in front of the disk. The disk is kept by pointer and must
// outlive the fixture.
RunFixture::RunFixture(MemoryHostFiles& disk, HostFiles& host, std::string keyboard) {
  set_up(disk, host, std::move(keyboard));
}

// The order matters: make_dir needs disk_, the interpreter needs the console, and the platform is
// put together from all the others.
void RunFixture::set_up(MemoryHostFiles& disk, HostFiles& host, std::string keyboard) {
  disk_ = &disk;
  make_dir("BBS");
  console_ = test_console(transcript_, std::move(keyboard));
  files_ = std::make_unique<Files>(host, bbs_drives(root_));
  commands_ = std::make_unique<CommandInterpreter>(starter, *console_, "/zcommand");
  platform_ = std::make_unique<Platform>(Platform{*files_, *console_, clock, *commands_});
}

// Closes what the run left open while the host and the other members still exist.
RunFixture::~RunFixture() { files_->close_all_quietly(); }

const std::string& RunFixture::transcript() {
  console_->before_command();  // shows everything written so far
  return transcript_;
}

// Goes to the disk and not through the host, so a recording host does not see the test's own
// set-up.
void RunFixture::write(std::string_view relative, std::string_view bytes) const {
  disk_->write_file(host(relative), bytes);
}

std::string RunFixture::read(std::string_view relative) const { return disk_->read_file(host(relative)); }

bool RunFixture::exists(std::string_view relative) const { return disk_->exists(host(relative)); }

void RunFixture::make_dir(std::string_view relative) const { disk_->make_directory(host(relative)); }

std::map<std::string, std::string> RunFixture::snapshot() const { return disk_->files_below(root_); }

void RunFixture::write_standard_config(std::string_view system_name, std::int16_t mail) {
  // The folders are made explicitly because write creates only the parents of the files it writes,
  // and most of these start out empty.
  for (const char* dir : {"BBS/LOGS", "BBS/TEXT", "BBS/WORK", "BBS/DATA", "FILES"}) make_dir(dir);
  write("BBS/syspaths.cfg", paths_record("C:\\BBS\\LOGS", "C:\\BBS\\TEXT", "C:\\BBS\\WORK", "C:\\BBS\\DATA"));
  write("BBS/main.cfg", system_record(system_name, mail));
}

// Filled in by hand, without reading any config file. The log, text and work folders end in a
// backslash here, while area_data_dir and the paths in the config record do not.
RunContext RunFixture::standard_context() {
  RunContext context;
  context.target_dir = "C:\\FILES\\";
  context.listing_path = "C:\\FILES\\QCFILE.DIR";
  context.phone = "555-0199";
  context.log_dir = "C:\\BBS\\LOGS\\";
  context.text_dir = "C:\\BBS\\TEXT\\";
  context.work_dir = "C:\\BBS\\WORK\\";
  context.area_data_dir = "C:\\BBS\\DATA";
  context.system_name = "Harbour Light BBS";
  context.mail_setting = 1;
  return context;
}

}  // namespace zephlist::testing
