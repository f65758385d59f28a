#pragma once

#include <string>
#include <string_view>

namespace zephlist {

// The hidden name of a file written aside and then put in place of another
// (the listing, the archive), on every host: "." + the replaced file's name
// + "." + six random letters or digits, so that a later run can tell one
// that a run which died left behind.
std::string temporary_name(std::string_view replaced);
bool is_temporary_name(std::string_view entry, std::string_view replaced);

}  // namespace zephlist
