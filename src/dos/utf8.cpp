/*
 * Converts between UTF-8 bytes and code points, one character at a time. The decoder accepts only
 * the shortest form of a character, which is the form the encoder writes.
 */
#include "dos/utf8.h"

namespace zephlist {

// Reads text[0] unchecked, so the text must not be empty. The length returned is at least 1, so a
// caller that steps by it moves forward even over malformed bytes.
Utf8Sequence first_utf8_sequence(std::string_view text) {
  using Kind = Utf8Sequence::Kind;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {Kind::character, lead, 1};
  const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // Continuation bytes (0x80 to 0xBF) get size 0. 0xC0 and 0xC1 pass here and fail the check
  // against least below.
  if (size == 0 || lead > 0xF4) return {Kind::malformed, 0, 1};
  // Keeps the lead byte's payload: five bits for size 2, four for 3, three for 4.
  char32_t code_point = lead & (0x7F >> size);
  for (std::size_t at = 1; at < size; ++at) {
    if (at == text.size()) return {Kind::incomplete, 0, at};
    const auto follow = static_cast<unsigned char>(text[at]);
    // The offending byte is not counted, so it can start the next sequence.
    if ((follow & 0xC0) != 0x80) return {Kind::malformed, 0, at};
    // For E2 96 91 the value grows from 0x2 to 0x96 to 0x2591.
    code_point = (code_point << 6) | (follow & 0x3F);
  }
  // An overlong form could spell a separator in disguise.
  constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 AF gives 0x2F, below the 0x80 that two bytes must reach; F4 90 80 80 gives 0x110000, past
  // the last code point.
  if (code_point < least[size] || (code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
    return {Kind::malformed, 0, size};
  return {Kind::character, code_point, size};
}

// The limits match the decoder's table of least values. U+2591 takes the three-byte branch: E2,
// 96, 91.
std::string utf8_of(char32_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    bytes += static_cast<char>(0xC0 | (code_point >> 6));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code_point >> 12));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code_point >> 18));
    bytes += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

}  // namespace zephlist
