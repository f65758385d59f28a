#pragma once

#include <array>
#include <string_view>

#include "bbsdata/catalogue.h"
#include "bbsdata/run_context.h"
#include "dos/platform.h"

namespace zephlist {

// Writes QCFILE.DIR: every listable file of every marked area, grouped by
// area, with the header and the credit trailer, showing each area's progress
// on the console. Cancels the run when there are no areas. On return the
// listing is complete and closed, and `written` says what it holds.
Outcome run_listing_stage(Platform& platform, Catalogue& catalogue, const RunContext& context, Written& written);

// Room for the longest file line: two blanks, 12 name bytes, a size text of
// at most 12 (sign position, minus sign, ten digits), one blank and 55
// description bytes.
using FileLineBuffer = std::array<char, 82>;

// The listing's file line: two blanks, the 12 name bytes, the size field, one
// blank, the description trimmed and cut to 55 (the console shows it without
// the two blanks). Sizes too wide for the 9-character field get no blanks in
// front of their own leading blank. The line is formed in buffer, so one
// buffer serves every file and no line allocates.
std::string_view format_file_line(const FileRecord& file, FileLineBuffer& buffer);

}  // namespace zephlist
