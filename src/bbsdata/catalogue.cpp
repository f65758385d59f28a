/*
 * Reads areas and their files from fixed-length records, turning byte ranges into typed fields.
 * Opening database.cfg gives the number of areas; an area's trimmed name then leads to its data
 * file, whose records are decoded one at a time and can be tested for listing. Reads and closes
 * dereference their optional unchecked, so each needs the matching open first. Record numbers
 * start at 1.
 */
#include "bbsdata/catalogue.h"

namespace zephlist {

namespace {
// Area record offsets.
constexpr std::size_t area_name_offset = 0;
constexpr std::size_t area_name_width = 8;
constexpr std::size_t area_description_offset = 40;
constexpr std::size_t area_description_width = 32;
constexpr std::size_t area_flag_offset = 99;
// File record offsets.
constexpr std::size_t file_description_offset = 268;
// The description fills bytes 268 to 331 and ends where the removal mark starts; likewise the four
// size bytes from 378 end where the name starts.
constexpr std::size_t file_description_width = 64;
constexpr std::size_t removal_mark_offset = 332;
constexpr std::size_t status_flags_offset = 374;
constexpr std::size_t file_size_offset = 378;
constexpr std::size_t file_name_offset = 382;
constexpr std::size_t file_name_width = 12;
}  // namespace

// Any nonzero mark excludes the file, negative ones included. Of the flags only bit 0 counts: 254
// passes, 3 does not.
bool is_listable(const FileRecord& record) {
  return record.removal_mark == 0 && (record.status_flags & 1) == 0 && record.file_size > 0;
}

// The fields are copied into strings, so an area stays valid after later reads, unlike the views
// in a FileRecord.
AreaRecord decode_area(RecordBytes record) {
  AreaRecord area;
  area.stored_name = text_field(record, area_name_offset, area_name_width);
  area.trimmed_name = trimmed(area.stored_name);
  area.trimmed_description = trimmed(text_field(record, area_description_offset, area_description_width));
  area.area_flag = int16_field(record, area_flag_offset);
  return area;
}

FileRecord decode_file(RecordBytes record) {
  FileRecord file;
  file.file_description = text_field(record, file_description_offset, file_description_width);
  file.removal_mark = int16_field(record, removal_mark_offset);
  file.status_flags = int16_field(record, status_flags_offset);
  file.file_size = int32_field(record, file_size_offset);
  file.file_name = text_field(record, file_name_offset, file_name_width);
  return file;
}

std::int32_t Catalogue::open_catalogue() {
  catalogue_.emplace(files_, "database.cfg", area_record_length, Site::catalogue);
  return catalogue_->record_count();
}

AreaRecord Catalogue::read_area(std::int32_t c) { return decode_area(catalogue_->read_record(c)); }

std::int32_t Catalogue::open_area_data(std::string_view trimmed_name) {
  // The name is the base name of a file in the area data directory; a
  // separator in it would reach (and create files) outside that directory.
  if (trimmed_name.find_first_of("\\/") != std::string_view::npos)
    throw Failure(FailureKind::bad_file_name, {Site::area_data, Operation::open});
  // The backslash is added here, so the directory is held without one. An empty directory gives
  // "\NEW.DAT", a file in the drive's root.
  std::string path = area_data_dir_;
  path += '\\';
  path += trimmed_name;
  path += ".DAT";
  area_data_.emplace(files_, path, file_record_length, Site::area_data);
  return area_data_->record_count();
}

FileRecord Catalogue::read_file_record(std::int32_t k) { return decode_file(area_data_->read_record(k)); }

// A close that throws skips the reset. After a normal close the optional is empty and needs a new
// open before any read.
void Catalogue::close_catalogue() {
  catalogue_->close();
  catalogue_.reset();
}

void Catalogue::close_area_data() {
  area_data_->close();
  area_data_.reset();
}

}  // namespace zephlist
