#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bbsdata/fields.h"
#include "bbsdata/record_file.h"
#include "dos/files.h"

namespace zephlist {

inline constexpr std::size_t area_record_length = 131;
inline constexpr std::size_t file_record_length = 582;

// One area of database.cfg, in the forms the listing uses.
struct AreaRecord {
  std::string stored_name;          // all 8 bytes of the name, fill included
  std::string trimmed_name;         // names the data file
  std::string trimmed_description;  // may be empty
  std::int16_t area_flag = 0;       // 0 leaves the area out
};

// One file record of an area's data file. The texts view the catalogue's
// record buffer and are valid until the next read.
struct FileRecord {
  std::string_view file_description;  // 64 bytes
  std::int16_t removal_mark = 0;
  std::int16_t status_flags = 0;
  std::int32_t file_size = 0;
  std::string_view file_name;  // 12 bytes as stored
};

// The eligibility rule: not removed, not off-line (status bit 0), size above 0.
bool is_listable(const FileRecord& record);

AreaRecord decode_area(RecordBytes record);
FileRecord decode_file(RecordBytes record);

// The file-area catalogue: database.cfg, open for the whole run, and at most
// one area's data file at a time.
class Catalogue {
 public:
  Catalogue(Files& files, std::string area_data_dir) : files_(files), area_data_dir_(std::move(area_data_dir)) {}

  // Opens database.cfg (created empty when absent) and returns area_count.
  std::int32_t open_catalogue();
  AreaRecord read_area(std::int32_t c);
  // Opens <area_data_dir>\<trimmed_name>.DAT (created empty when absent) and
  // returns its file_count.
  std::int32_t open_area_data(std::string_view trimmed_name);
  FileRecord read_file_record(std::int32_t k);
  void close_area_data();
  // Closes database.cfg at the end of the run. Closing it here rather than in
  // the destructor lets a failure to close end the run as a fatal failure.
  void close_catalogue();

 private:
  Files& files_;
  std::string area_data_dir_;
  std::optional<RecordFile> catalogue_;
  std::optional<RecordFile> area_data_;
};

}  // namespace zephlist
