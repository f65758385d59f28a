#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/run_fixture.h"

namespace zephlist::testing {

// A zip archive of stored entries (name, bytes) with the comment, as the
// bundled archiver's readers see one.
// With zip64, the sizes and the central directory's place are given in
// ZIP64 records, as archivers write them for large archives.
std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries,
                        std::string_view comment = {}, bool zip64 = false);

// Does on the fixture's disk what the bundled interpreter and archiver do
// with the package stage's command lines (adding files, DEL, setting the
// comment), for tests whose run must bring the archive up to date. Install
// it as the starter's on_run; the archive starts empty.
class FakeArchiver {
 public:
  explicit FakeArchiver(RunFixture& fixture) : fixture_(fixture) {}
  void operator()(const std::vector<std::string>& call);

 private:
  RunFixture& fixture_;
  std::vector<std::pair<std::string, std::string>> entries_;
  std::string comment_;
};

}  // namespace zephlist::testing
