#pragma once

#include <array>
#include <string_view>

namespace zephlist {

inline constexpr std::string_view version_text = " 3.00  01-03-94";
inline constexpr std::string_view withdrawn_suffix = " contains all deleted or off-line files.";
inline constexpr std::array<std::string_view, 6> description_lines = {
    "The file QCFILE.ZIP contains a directory",
    "of all files available for download using",
    "NARV Quillcourt FREQ.  The directory file",
    "QCFILE.DIR is in ASCII text.",
    " ",
    "                           ZEPHLIST 3.00",
};
// The author's network mail address, on the banner and the listing's credit line.
inline constexpr std::string_view author_address = "1:342/17";

}  // namespace zephlist
