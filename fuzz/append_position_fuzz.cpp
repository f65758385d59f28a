// The append-position rule of the text append files, against a reference
// written the other way round. The first byte says how many bytes of the
// tail were not read (the file shrank meanwhile), the rest is the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "dos/files.h"

namespace {

constexpr unsigned char mark = 0x1A;

void check(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// From the front: the first mark that only marks follow, else the end.
std::int64_t reference(std::span<const unsigned char> tail, std::int64_t start, std::int64_t length) {
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (std::all_of(tail.begin() + static_cast<std::ptrdiff_t>(i), tail.end(),
                    [](unsigned char byte) { return byte == mark; }))
      return start + static_cast<std::int64_t>(i);
  }
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const unsigned char> file(data + 1, size - 1);
  const auto length = static_cast<std::int64_t>(file.size());
  const std::int64_t start = std::max<std::int64_t>(0, length - zephlist::append_mark_window);
  const std::size_t window = file.size() - static_cast<std::size_t>(start);
  const std::span<const unsigned char> tail =
      file.subspan(static_cast<std::size_t>(start), window - std::min<std::size_t>(data[0], window));

  const std::int64_t position = zephlist::append_position(tail, length);
  check(position >= start && position <= length, "writing starts within the last 128 bytes, never past the end");
  for (std::int64_t at = position; at < start + static_cast<std::int64_t>(tail.size()); ++at)
    check(file[static_cast<std::size_t>(at)] == mark, "only end-of-file marks are overwritten");
  check(position == length || position < start + static_cast<std::int64_t>(tail.size()),
        "short of the end only over a mark that was read");
  check(position == reference(tail, start, length), "the rule as written the other way round");
  return 0;
}
