#include "listing/listing_writer.h"

#include <charconv>

#include "run/fixed_texts.h"

namespace zephlist {

namespace {

constexpr std::size_t size_field_width = 9;
constexpr std::size_t longest_description = 55;
constexpr std::string_view asterisks = "**********************************";

void write_header(TextFile& listing, Clock& clock, const RunContext& context) {
  listing.write(context.system_name);
  listing.write(" ");
  listing.write_line(context.phone);
  listing.write_line("Files available using NARV Quillcourt FREQ");
  const std::string date = date_text(clock.date());
  const std::string time = time_text(clock.time());
  listing.write_line("Directory created " + date + " at " + time);
  listing.write_line(" ");
}

void write_trailer(TextFile& listing) {
  for (int i = 0; i < 3; ++i) listing.write_line(" ");
  listing.write("              ZEPHLIST  ");
  listing.write(version_text);
  listing.write(" from ");
  listing.write(author_address);
  listing.write_line(" Tarnweldon");
  listing.write_line(" ");
}

void write_block_opening(TextFile& listing, const AreaRecord& area) {
  listing.write_line(" ");
  listing.write_line(asterisks);
  listing.write_line(area.trimmed_description);
  listing.write_line(asterisks);
}

// One marked area: its console lines, and its block when it has listable files.
void list_area(Platform& platform, Catalogue& catalogue, TextFile& listing, const AreaRecord& area,
               std::string& line) {
  Console& console = platform.console;
  console.write_line("");
  console.write_line("  " + area.stored_name + " " + area.trimmed_description);

  const std::int32_t file_count = catalogue.open_area_data(area.trimmed_name);
  if (file_count <= 0) console.write_line("DB  " + area.trimmed_name + " Empty");

  std::int32_t listed_count = 0;
  for (std::int32_t k = 1; k <= file_count; ++k) {
    const FileRecord file = catalogue.read_file_record(k);
    if (!is_listable(file)) continue;
    if (listed_count++ == 0) write_block_opening(listing, area);
    format_file_line(file, line);
    console.write_line(std::string_view(line).substr(2));
    listing.write_line(line);
  }
  if (file_count > 0 && listed_count == 0)
    console.write_line("DB  " + area.trimmed_name + std::string(withdrawn_suffix));
  catalogue.close_area_data();
}

}  // namespace

void format_file_line(const FileRecord& file, std::string& line) {
  char digits[16];
  digits[0] = ' ';  // the sign position of a positive size
  const auto end = std::to_chars(digits + 1, digits + sizeof digits, file.file_size).ptr;
  const std::size_t size_length = static_cast<std::size_t>(end - digits);

  line.assign("  ");
  line.append(file.file_name);
  if (size_length < size_field_width) line.append(size_field_width - size_length, ' ');
  line.append(digits, size_length);
  line.push_back(' ');
  line.append(trimmed(file.file_description).substr(0, longest_description));
}

Outcome run_listing_stage(Platform& platform, ActivityLog& log, Catalogue& catalogue, const RunContext& context) {
  const std::int32_t area_count = catalogue.open_catalogue();
  if (area_count <= 0) {
    static constexpr std::string_view message = "File DATABASE.CFG not found or empty - ZEPHLIST.EXE cancelled";
    platform.console.write_line(message);
    log.append_line(message);
    return Outcome::run_ended;
  }

  TextFile listing = platform.files.open_text_output(context.listing_path, Site::listing);
  write_header(listing, platform.clock, context);
  std::string line;
  for (std::int32_t c = 1; c <= area_count; ++c) {
    const AreaRecord area = catalogue.read_area(c);
    if (area.area_flag == 0) continue;
    list_area(platform, catalogue, listing, area, line);
  }
  write_trailer(listing);
  listing.close();
  return Outcome::go_on;
}

}  // namespace zephlist
