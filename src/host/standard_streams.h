#pragma once

namespace zephlist {

// Opens the null device on any of standard input, output and error that the
// program was started without, so that no file opened later takes one of
// their numbers: console text must never land in a BBS file, and a
// redirection must never close the stream it means to replace.
void open_missing_standard_streams();

}  // namespace zephlist
