#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace zephlist {

// Field encodings of the BBS's records, decoded byte by byte.
using RecordBytes = std::span<const unsigned char>;

// text(n), stored value: all n bytes unchanged.
inline std::string_view text_field(RecordBytes record, std::size_t offset, std::size_t width) {
  return {reinterpret_cast<const char*>(record.data() + offset), width};
}

// The trimmed value: trailing blanks (0x20 only) removed; NULs and every other
// byte stay wherever they stand.
inline std::string_view trimmed(std::string_view text) {
  // Eight blanks at a time while they last: fill is most of many fields.
  constexpr std::uint64_t eight_blanks = 0x2020202020202020;
  std::size_t end = text.size();
  while (end >= sizeof eight_blanks) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + end - sizeof word, sizeof word);
    if (word != eight_blanks) break;
    end -= sizeof word;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// int16, two's complement, little-endian.
inline std::int16_t int16_field(RecordBytes record, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8)));
}

// int32, two's complement, little-endian.
inline std::int32_t int32_field(RecordBytes record, std::size_t offset) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(record[offset]) | (static_cast<std::uint32_t>(record[offset + 1]) << 8) |
      (static_cast<std::uint32_t>(record[offset + 2]) << 16) | (static_cast<std::uint32_t>(record[offset + 3]) << 24);
  return static_cast<std::int32_t>(value);
}

}  // namespace zephlist
