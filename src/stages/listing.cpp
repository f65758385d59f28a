/*
 * Writes the text listing of all marked areas and echoes its progress to the console.
 * run_listing_stage opens the catalogue, replaces the listing file, and passes each marked area to
 * list_area between the header and the trailer. list_area opens the area's data, skips files that
 * are not listable and has format_file_line lay out the others. One line buffer serves the whole
 * run, so a formatted line holds only until the next one is made.
 */
#include "stages/listing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>

#include "bbsdata/fixed_texts.h"

namespace zephlist {

namespace {

constexpr std::size_t file_name_width = 12;
constexpr std::size_t size_field_width = 9;
constexpr std::size_t longest_description = 55;
constexpr std::string_view asterisks = "**********************************";

// The date and time come from the clock passed in, so the output depends only on the arguments.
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

// Called at an area's first listable file, so an area without any leaves no heading in the
// listing.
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
  // Shows the name as stored, padding included, which lines up the descriptions; the data is
  // opened by the trimmed name.
  console.write_line("  " + area.stored_name + " " + area.trimmed_description);

  const std::int32_t file_count = catalogue.open_area_data(area.trimmed_name);
  if (file_count <= 0) console.write_line("DB  " + area.trimmed_name + " Empty");

  std::int32_t listed_count = 0;
  // Record numbers start at 1. With a count of 0 or less the loop is skipped, and the area is
  // still closed below.
  for (std::int32_t k = 1; k <= file_count; ++k) {
    const FileRecord file = catalogue.read_file_record(k);
    if (!is_listable(file)) continue;
    // Tests the count from before the increment, so the heading is written once, ahead of the
    // first listed file.
    if (listed_count++ == 0) write_block_opening(listing, area);
    const std::string_view line = format_file_line(file, buffer);
    // Drops the two leading blanks that each formatted line has. Both writes use the view before
    // the next call overwrites the buffer.
    console.write_line(line.substr(2));
    listing.write_line(line);
  }
  // Needs file_count too, as an empty area has had its own message above.
  if (file_count > 0 && listed_count == 0)
    console.write_line("DB  " + area.trimmed_name + std::string(withdrawn_suffix));
  catalogue.close_area_data();
}

// Copies piece to out and returns the end of the copy.
char* put(char* out, std::string_view piece) {
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
  return out + piece.size();
}

// The first width bytes of a record field, or the whole of a shorter one.
// A record's fields are whole, and a fixed width is copied in a few moves.
template <std::size_t width>
char* put_field(char* out, std::string_view field) {
  if (field.size() < width) return put(out, field);
  std::memcpy(out, field.data(), width);
  return out + width;
}

}  // namespace

std::string_view format_file_line(const FileRecord& file, FileLineBuffer& buffer) {
  // Holds the blank and the longest 32-bit value, "-2147483648", which has 11 characters. to_chars
  // adds no closing NUL.
  char size_text[12];
  size_text[0] = ' ';  // the sign position of a positive size
  const char* size_end = std::to_chars(size_text + 1, std::end(size_text), file.file_size).ptr;
  const auto size_length = static_cast<std::size_t>(size_end - size_text);

  char* out = buffer.data();
  out = put(out, "  ");
  out = put_field<file_name_width>(out, file.file_name);
  // A size of 9413 makes " 9413", 5 characters, and gets 4 blanks in front. 100000000 makes 10
  // characters and gets none; without the test the unsigned subtraction would wrap.
  if (size_length < size_field_width) {
    std::memset(out, ' ', size_field_width - size_length);
    out += size_field_width - size_length;
  }
  out = put(out, {size_text, size_length});
  *out++ = ' ';
  // Copied at the cut's width, of which the trimmed part counts.
  put_field<longest_description>(out, file.file_description);
  // Trimming comes before the cut, so a cut that falls just after a blank leaves that blank at the
  // end of the line. Bytes copied beyond this point are not part of the result.
  out += std::min(trimmed(file.file_description).size(), longest_description);
  return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

Outcome run_listing_stage(Platform& platform, Catalogue& catalogue, const RunContext& context, Written& written) {
  // Comes before the listing is opened, so that a run without areas leaves an older listing as it
  // was.
  const std::int32_t area_count = catalogue.open_catalogue();
  if (area_count <= 0) return {"File DATABASE.CFG not found or empty - ZEPHLIST.EXE cancelled"};

  TextFile listing = platform.files.open_text_replacement(context.listing_path, Site::listing);
  write_header(listing, platform.clock, context);
  FileLineBuffer buffer;
  for (std::int32_t c = 1; c <= area_count; ++c) {
    const AreaRecord area = catalogue.read_area(c);
    // Any value but 0 marks the area, negative ones included. The data of an unmarked area is not
    // opened.
    if (area.area_flag == 0) continue;
    list_area(platform, catalogue, listing, area, buffer);
  }
  write_trailer(listing);
  // Taken after the trailer, so that it covers the whole listing, and while the file is still
  // open.
  written = listing.written();
  listing.close();
  return {};
}

}  // namespace zephlist
