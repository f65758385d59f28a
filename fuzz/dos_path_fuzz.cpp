// DOS path parsing and validation. The first byte picks the current drive
// and directory, the rest is the path text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dos/dos_path.h"

namespace {

using zephlist::DosPath;
using zephlist::FailureKind;

// Prints the broken promise and aborts, so the fuzzer records the input as a crash. Unlike assert,
// it also works in builds that define NDEBUG.
void check(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// The parameter is unsigned so that bytes from 0x80 up do not compare as negative and fall under
// the control-character test.
bool refused(unsigned char c) {
  return c < 0x20 || std::string_view("*?\"+,;<=>[]|").find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::string> current_dirs[] = {{}, {"BBS"}, {"BBS", "DATA"}};
  // One byte picks both values: the remainder by 26 is the drive, the quotient modulo 3 the
  // directory. Byte 53 gives remainder 1 and quotient 2, so drive B in BBS\DATA.
  const char current_drive = static_cast<char>('A' + data[0] % 26);
  const std::vector<std::string>& current_dir = current_dirs[data[0] / 26 % 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto parsed = zephlist::parse_dos_path(text, current_drive, current_dir);
  // This works in one direction: a refusable text must fail, but the failure branch below does not
  // look at the flag, so the parser may refuse a text for further reasons.
  bool refusable = text.size() > 127;
  for (const char c : text) refusable |= refused(static_cast<unsigned char>(c));
  if (const FailureKind* kind = std::get_if<FailureKind>(&parsed)) {
    check(*kind == FailureKind::bad_file_name, "a path text can only be a bad file name");
    return 0;
  }
  check(!refusable, "long texts, control and refused characters are bad file names");

  const DosPath& path = std::get<DosPath>(parsed);
  check(path.drive >= 'A' && path.drive <= 'Z', "the drive is a letter");
  std::string absolute = std::string(1, path.drive) + ":";
  for (const std::string& component : path.components) {
    check(!component.empty() && (component.front() != '.' || component == "." || component == ".."),
          "components are names, . or ..");
    check(component.find_first_of("\\/:") == std::string::npos, "components hold no separator or colon");
    absolute += "\\" + component;
  }
  if (path.components.empty()) absolute += "\\";

  // The path, written out absolute, reads back the same.
  if (absolute.size() <= 127) {
    // The absolute form can be longer than the text it came from, and past 127 bytes it would be
    // refused for its length alone, hence the guard.
    const auto again = zephlist::parse_dos_path(absolute, current_drive, current_dir);
    check(std::holds_alternative<DosPath>(again), "the absolute path is valid");
    const DosPath& same = std::get<DosPath>(again);
    check(same.drive == path.drive && same.components == path.components, "the absolute path reads back the same");
    // An implication, not an equality: a path that was not the null device may become it when read
    // back.
    check(!path.null_device || same.null_device, "the null device stays the null device");
  }
  return 0;
}
