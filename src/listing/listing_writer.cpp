#include "listing/listing_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "run/fixed_texts.h"

namespace zephlist {

namespace {

constexpr std::size_t file_name_width = 12;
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
               FileLineBuffer& buffer) {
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
    const std::string_view line = format_file_line(file, buffer);
    console.write_line(line.substr(2));
    listing.write_line(line);
  }
  if (file_count > 0 && listed_count == 0)
    console.write_line("DB  " + area.trimmed_name + std::string(withdrawn_suffix));
  catalogue.close_area_data();
}

// Copies piece to out and returns the end of the copy.
char* put(char* out, std::string_view piece) {
  if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
  return out + piece.size();
}

// The size text in front of end: the sign position (a blank, the minus sign
// of a negative size after it), then the digits. Returns its first byte.
char* put_size_text(char* end, std::int32_t size) {
  // Unsigned, so that the most negative size has a magnitude too.
  std::uint32_t magnitude = static_cast<std::uint32_t>(size);
  if (size < 0) magnitude = 0u - magnitude;
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (size < 0) *--end = '-';
  *--end = ' ';
  return end;
}

}  // namespace

std::string_view format_file_line(const FileRecord& file, FileLineBuffer& buffer) {
  char size_text[12];
  const char* size_first = put_size_text(std::end(size_text), file.file_size);
  const auto size_length = static_cast<std::size_t>(std::end(size_text) - size_first);
  const std::size_t description_length =
      std::min(trimmed(file.file_description).size(), longest_description);

  char* out = buffer.data();
  out = put(out, "  ");
  out = put(out, file.file_name.substr(0, file_name_width));
  if (size_length < size_field_width) {
    std::memset(out, ' ', size_field_width - size_length);
    out += size_field_width - size_length;
  }
  out = put(out, {size_first, size_length});
  *out++ = ' ';
  // A whole record's description is copied at its full cut width, a fixed
  // size the compiler copies in a few moves; only its trimmed part counts.
  if (file.file_description.size() >= longest_description) {
    std::memcpy(out, file.file_description.data(), longest_description);
  } else {
    put(out, file.file_description);
  }
  out += description_length;
  return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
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
  FileLineBuffer buffer;
  for (std::int32_t c = 1; c <= area_count; ++c) {
    const AreaRecord area = catalogue.read_area(c);
    if (area.area_flag == 0) continue;
    list_area(platform, catalogue, listing, area, buffer);
  }
  write_trailer(listing);
  listing.close();
  return Outcome::go_on;
}

}  // namespace zephlist
