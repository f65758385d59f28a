#include "support/fake_archiver.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "dos/archive_comment.h"
#include "dos/ascii_case.h"

namespace zephlist::testing {

namespace {

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

// C:\X\Y as the fixture's host path.
std::string host_of(RunFixture& fixture, std::string dos_path) {
  std::replace(dos_path.begin(), dos_path.end(), '\\', '/');
  return fixture.host(dos_path.substr(3));
}

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t blank = std::min(line.find(' ', at), line.size());
    if (blank > at) words.emplace_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
}

}  // namespace

std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view comment,
                        bool zip64) {
  constexpr std::uint32_t marker = 0xFFFFFFFF;
  std::string out;
  std::string central;
  for (const auto& [name, bytes] : entries) {
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20), put16(out, 0), put16(out, 0), put32(out, 0);
    put32(out, crc), put32(out, size), put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size())), put16(out, 0);
    out += name;
    out += bytes;
    put32(central, 0x02014b50);
    put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0), put32(central, 0);
    put32(central, crc), put32(central, zip64 ? marker : size), put32(central, zip64 ? marker : size);
    put16(central, static_cast<std::uint32_t>(name.size())), put16(central, zip64 ? 20 : 0), put16(central, 0);
    put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
    central += name;
    if (zip64) put16(central, 0x0001), put16(central, 16), put64(central, size), put64(central, size);
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  std::uint32_t count = static_cast<std::uint32_t>(entries.size());
  std::uint32_t central_size = static_cast<std::uint32_t>(central.size());
  std::uint32_t central_at = central_offset;
  if (zip64) {
    const auto record_at = static_cast<std::uint64_t>(out.size());
    put32(out, 0x06064b50), put64(out, 44), put16(out, 45), put16(out, 45), put32(out, 0), put32(out, 0);
    put64(out, count), put64(out, count), put64(out, central_size), put64(out, central_offset);
    put32(out, 0x07064b50), put32(out, 0), put64(out, record_at), put32(out, 1);
    count = 0xFFFF, central_size = marker, central_at = marker;
  }
  out += end_record_bytes({static_cast<std::uint16_t>(count), central_size, central_at,
                           static_cast<std::uint16_t>(comment.size())});
  out += comment;
  return out;
}

void FakeArchiver::operator()(const std::vector<std::string>& call) {
  const std::vector<std::string> words = words_of(call.back());
  if (words.empty()) return;
  if (equal_ignoring_case(words[0], "DEL")) {
    fixture_.disk().remove(host_of(fixture_, words[1]));
    return;
  }
  if (words.size() >= 4 && words[1] == "-z") {
    comment_ = std::string(comment_from_input(fixture_.disk().read_file(host_of(fixture_, words[4]))));
  } else {
    const std::size_t archive = words[1] == "-a" ? 2 : 1;
    const std::string path = words[archive + 1];
    const std::string name = ascii_upper(path.substr(path.rfind('\\') + 1));
    const std::string bytes = fixture_.disk().read_file(host_of(fixture_, path));
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == name; });
    if (same != entries_.end()) {
      same->second = bytes;
    } else {
      entries_.emplace_back(name, bytes);
    }
  }
  const std::size_t archive = words[1] == "-a" || words[1] == "-z" ? 2 : 1;
  fixture_.disk().write_file(host_of(fixture_, words[archive]), zip_archive(entries_, comment_));
}

}  // namespace zephlist::testing
