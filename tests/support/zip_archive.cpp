/*
 * Builds a zip archive in memory. Each entry's local header, name and bytes go straight to the
 * output, while its directory entry gathers in a second string that is appended after the last
 * entry. The end record and the comment close the archive. Sizes and offsets are cast to 32 bits,
 * name lengths and the comment's length to 16.
 */
#include "support/zip_archive.h"

#include <zlib.h>

#include <cstdint>

#include "dos/archive_comment.h"

namespace zephlist::testing {

namespace {

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}
// Low half first: 0x04034b50 comes out as the bytes 50 4B 03 04.
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value));
  put32(out, static_cast<std::uint32_t>(value >> 32));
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
    // Taken before the header is appended, as the directory entry must point at the header's first
    // byte.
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
    // The 20 extra bytes announced above: id 2, length 2, two sizes of 8. The offset stays in its
    // ordinary field.
    if (zip64) put16(central, 0x0001), put16(central, 16), put64(central, size), put64(central, size);
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  std::uint32_t count = static_cast<std::uint32_t>(entries.size());
  std::uint32_t central_size = static_cast<std::uint32_t>(central.size());
  std::uint32_t central_at = central_offset;
  if (zip64) {
    const auto record_at = static_cast<std::uint64_t>(out.size());
    // 44 counts what follows the length itself: 2 + 2 + 4 + 4 + 4 * 8.
    put32(out, 0x06064b50), put64(out, 44), put16(out, 45), put16(out, 45), put32(out, 0), put32(out, 0);
    put64(out, count), put64(out, count), put64(out, central_size), put64(out, central_offset);
    put32(out, 0x07064b50), put32(out, 0), put64(out, record_at), put32(out, 1);
    // Replaced only after the ZIP64 record has taken the real values; the markers send a reader
    // there.
    count = 0xFFFF, central_size = marker, central_at = marker;
  }
  out += end_record_bytes(
      {static_cast<std::uint16_t>(count), central_size, central_at, static_cast<std::uint16_t>(comment.size())});
  out += comment;
  return out;
}

}  // namespace zephlist::testing
