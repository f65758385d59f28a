#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zephlist {

// The end record (end of central directory) that closes a zip archive,
// little-endian: its signature; the number of this disk and of the disk the
// central directory starts on, the entries on this disk and in all (16 bits
// each); the central directory's size and offset (32 bits each); the
// comment's length (16 bits); then the comment.
constexpr std::string_view end_record_signature{"PK\x05\x06", 4};
constexpr std::size_t end_record_size = 22;  // without the comment
constexpr std::size_t end_record_comment_length_at = 20;

// The longest comment an archive's end record can hold.
constexpr std::size_t longest_comment = 65535;

// What an end record of a single-disk archive says.
struct EndRecord {
  std::uint16_t entries = 0;
  std::uint32_t central_size = 0;
  std::uint32_t central_offset = 0;
  std::uint16_t comment_length = 0;
};

// The record's end_record_size bytes, the comment left out.
inline std::string end_record_bytes(const EndRecord& record) {
  std::string bytes(end_record_signature);
  const auto put = [&](std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(0, 2), put(0, 2), put(record.entries, 2), put(record.entries, 2);
  put(record.central_size, 4), put(record.central_offset, 4), put(record.comment_length, 2);
  return bytes;
}

// The comment that the archiver's input stands for: its bytes up to its
// first end-of-file mark (0x1A), at most longest_comment of them.
inline std::string_view comment_from_input(std::string_view input) {
  return input.substr(0, std::min(input.find('\x1A'), longest_comment));
}

}  // namespace zephlist
