#pragma once

#include <string>
#include <string_view>

#include "host/temporary_names.h"

namespace zephlist {

// The POSIX bodies' rules for a file written aside and then put in place of
// another (the listing, the archive; its name in temporary_names.h): how a
// later run finds and removes one that a run which died left behind. Every
// name is of the file's directory, open as `directory`.

// Whether the name in the directory still stands for the open file fd.
bool names_file(int directory, const std::string& name, int fd);

// Removes the regular files with temporary names of `replaced` whose lock
// (flock) can be taken: no living run holds them. A run keeps the lock on
// its temporary file from its creation until it is in place.
void remove_leftovers(int directory, std::string_view replaced);

// Flushes the file's data to the device, so that it survives a power cut;
// -1 with errno set when it cannot. Done before the file is put in place.
int flush_data(int fd);

// Flushes the directory's entries to the device, so that a name given to a
// file in it survives a power cut; -1 with errno set when it cannot. Done
// after a file is put in place. A file system that cannot flush a directory
// (EINVAL) keeps its entries by its own rules, and counts as done.
int flush_directory(int directory);

// Gives the unnamed (O_TMPFILE) file fd the name in the directory; -1 with
// errno set when it cannot, EEXIST when the name is taken.
int link_unnamed(int fd, int directory, const std::string& name);

}  // namespace zephlist
