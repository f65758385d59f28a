#pragma once

#include <string>
#include <string_view>

namespace zephlist {

// The hidden name of a file written aside and then put in place of another
// (the listing, the archive) while it has one: "." + the replaced file's name
// + "." + six random letters or digits. A later run that finds such a name
// left behind by a run which died removes the file.
std::string temporary_name(std::string_view replaced);
bool is_temporary_name(std::string_view entry, std::string_view replaced);

}  // namespace zephlist
