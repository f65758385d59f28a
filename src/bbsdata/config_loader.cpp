/*
 * Fills the run context from the first record of two configuration files, one holding directories
 * and the other the system's name and mail setting. Each loader stops with a cancel message when
 * its file has no bytes, before touching the context; otherwise it copies the fields, closes the
 * file and returns an empty outcome, which lets the run go on.
 */
#include "bbsdata/config_loader.h"

#include <string>
#include <string_view>

#include "bbsdata/record_file.h"

namespace zephlist {

namespace {

// Paths record offsets.
constexpr std::size_t log_dir_offset = 80;
constexpr std::size_t text_dir_offset = 160;
constexpr std::size_t work_dir_offset = 240;
constexpr std::size_t area_data_dir_offset = 280;
constexpr std::size_t path_width = 40;
// System record offsets.
constexpr std::size_t system_name_offset = 0;
constexpr std::size_t system_name_width = 40;
constexpr std::size_t mail_setting_offset = 348;

// A directory field: trimmed, then one backslash appended whatever it ends with.
std::string directory_field(RecordBytes record, std::size_t offset) {
  // A stored "C:\LOGS\" ends up with two backslashes, and a blank field becomes a lone "\".
  return std::string(trimmed(text_field(record, offset, path_width))) + "\\";
}

}  // namespace

Outcome load_paths(Files& files, RunContext& context) {
  RecordFile file(files, "syspaths.cfg", paths_record_length, Site::paths_file);
  if (file.length() == 0) return {"File SYSPATHS.CFG not found - ZEPHLIST.EXE cancelled"};
  const RecordBytes record = file.read_record(1);
  context.log_dir = directory_field(record, log_dir_offset);
  context.text_dir = directory_field(record, text_dir_offset);
  context.work_dir = directory_field(record, work_dir_offset);
  // This directory gets no backslash, because Catalogue::open_area_data puts its own before the
  // file name.
  context.area_data_dir = std::string(trimmed(text_field(record, area_data_dir_offset, path_width)));
  file.close();
  return {};
}

Outcome load_system(Files& files, RunContext& context) {
  RecordFile file(files, "main.cfg", system_record_length, Site::system_file);
  if (file.length() == 0) return {"File MAIN.CFG not found - ZEPHLIST.EXE cancelled"};
  const RecordBytes record = file.read_record(1);
  // The text is copied because the trimmed view points into the record's bytes.
  context.system_name = std::string(trimmed(text_field(record, system_name_offset, system_name_width)));
  context.mail_setting = int16_field(record, mail_setting_offset);
  file.close();
  return {};
}

}  // namespace zephlist
