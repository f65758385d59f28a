// A whole run in-process on arbitrary BBS files. The input is cut into files
// by a length prefix: two bytes, little-endian, then that many bytes (fewer
// at the end of the input). The first three are syspaths.cfg, main.cfg and
// database.cfg in C:\BBS; the rest are the data files of database.cfg's
// areas in its order, written to C:\BBS\DATA as <name>.DAT. A file the input
// ends before stays absent. The drive is an in-memory file system holding
// the BBS's usual directories; the console is a transcript, commands are
// only recorded.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "bbsdata/catalogue.h"
#include "run/run_sequence.h"
#include "support/internals.h"
#include "support/run_fixture.h"

namespace {

using zephlist::testing::RunFixture;

// Cuts the next length-prefixed piece off the input; false at its end.
bool next_piece(std::string_view& input, std::string& piece) {
  if (input.size() < 2) return false;
  const std::size_t size =
      static_cast<unsigned char>(input[0]) | static_cast<std::size_t>(static_cast<unsigned char>(input[1])) << 8;
  input.remove_prefix(2);
  piece.assign(input.substr(0, size));
  input.remove_prefix(piece.size());
  return true;
}

// A name the host can hold as one directory entry.
bool host_can_name(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void check(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  RunFixture fixture;
  for (const char* directory : {"BBS/LOGS", "BBS/TEXT", "BBS/WORK", "BBS/DATA", "FILES"}) fixture.make_dir(directory);

  std::map<std::string, std::string> written;
  std::string piece;
  for (const char* name : {"BBS/syspaths.cfg", "BBS/main.cfg", "BBS/database.cfg"}) {
    if (!next_piece(input, piece)) break;
    written[name] = piece;
  }
  const std::string database = written["BBS/database.cfg"];
  for (std::size_t at = 0; at + zephlist::area_record_length <= database.size() && next_piece(input, piece);
       at += zephlist::area_record_length) {
    const zephlist::RecordBytes record(reinterpret_cast<const unsigned char*>(database.data()) + at,
                                       zephlist::area_record_length);
    const std::string name = zephlist::decode_area(record).trimmed_name;
    if (host_can_name(name)) written["BBS/DATA/" + name + ".DAT"] = piece;
  }
  for (const auto& [path, bytes] : written) fixture.write(path, bytes);

  const int status = zephlist::run_to_end(fixture.platform(), " c:\\files 555-0199");
  // The recording starter makes no archive: a run that reaches its end ends
  // with 3, or with the cancel status on a cancel path.
  check(status == 1 || status == 3 || status == zephlist::cancelled_status,
        "the run ends with status 3 or the cancel status, or 1 after a failure");
  check(status != 1 || fixture.transcript().find(" in module ZEPHLIST at address ") != std::string::npos,
        "a failure is reported");
  check(zephlist::testing::open_count(fixture.files()) == 0, "every file is closed at the end");
  for (const auto& [path, bytes] : written) check(fixture.read(path) == bytes, "the BBS's files are only read");
  return 0;
}
