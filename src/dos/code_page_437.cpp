/*
 * Converts between code page 437 bytes and Unicode through two tables, one for the bytes from 0x80
 * up and one for the symbols that control bytes show on screen. Names go out byte by byte through
 * the high table and are encoded as UTF-8. The way back decodes one code point at a time and
 * searches the same table, so the two directions agree. It gives up on the first malformed
 * sequence or character without a byte and returns no partial name.
 */
#include "dos/code_page_437.h"

#include <array>
#include <cstdint>

namespace zephlist {

namespace {

// The symbols of 0x01..0x1F (0x00 shows as a blank).
constexpr std::array<char16_t, 32> control_glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// 0x7F lies outside both tables, so its symbol stands alone; as a name character it stays U+007F.
constexpr char16_t delete_glyph = 0x2302;
// The characters of 0x80..0xFF.
constexpr std::array<char16_t, 128> high_characters = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Decodes one UTF-8 sequence at text[at]; advances at. None for a malformed one.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  // The caller must ensure that at is below text.size(), since the lead byte is read without a
  // check.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  // The number of continuation bytes to follow; 0x80..0xBF cannot lead a sequence and give -1.
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead > 0xF4) return std::nullopt;
  // The mask strips the length marker: 0x1F, 0x0F or 0x07 for one, two or three more bytes. For
  // 0xC3 0xBC the lead leaves 3, and 3 * 64 + 0x3C gives U+00FC.
  char32_t code_point = lead & (0x3F >> more);
  for (; more > 0; --more) {
    if (at >= text.size()) return std::nullopt;
    const auto follow = static_cast<unsigned char>(text[at++]);
    if ((follow & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (follow & 0x3F);
  }
  // An overlong form could spell a separator in disguise.
  constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
  // 0xC0 0xAF decodes to 0x2F, a slash, but two-byte forms start at 0x80, so it is refused.
  if (code_point < least[lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1]) return std::nullopt;
  return code_point;
}

}  // namespace

char16_t name_character(unsigned char byte) { return byte < 0x80 ? byte : high_characters[byte - 0x80]; }

char16_t screen_glyph(unsigned char byte) {
  // Control bytes and 0x7F are picked out first because name_character would return them as
  // themselves.
  if (byte < 0x20) return control_glyphs[byte];
  if (byte == 0x7F) return delete_glyph;
  return name_character(byte);
}

std::optional<unsigned char> name_byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<unsigned char>(code_point);
  // The position gives the byte: U+00FC is at index 1, so it becomes 0x81.
  for (std::size_t i = 0; i < high_characters.size(); ++i)
    if (high_characters[i] == code_point) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

// Three bytes are enough for any char16_t: U+2591 becomes E2 96 91. A surrogate half would be
// encoded by itself, so callers must pass whole characters.
std::string utf8_of(char16_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    bytes += static_cast<char>(0xC0 | (code_point >> 6));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | (code_point >> 12));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

std::string utf8_from_dos_name(std::string_view dos_name) {
  std::string utf8;
  utf8.reserve(dos_name.size());
  for (const char c : dos_name) utf8 += utf8_of(name_character(static_cast<unsigned char>(c)));
  return utf8;
}

std::optional<std::string> dos_name_from_utf8(std::string_view utf8_name) {
  std::string dos_name;
  // Each character takes at least one UTF-8 byte, so the input length is an upper bound for the
  // result.
  dos_name.reserve(utf8_name.size());
  for (std::size_t at = 0; at < utf8_name.size();) {
    // This call moves at past the sequence, which is why the loop header has no step.
    const std::optional<char32_t> code_point = next_code_point(utf8_name, at);
    if (!code_point) return std::nullopt;
    const std::optional<unsigned char> byte = name_byte(*code_point);
    if (!byte) return std::nullopt;
    dos_name += static_cast<char>(*byte);
  }
  return dos_name;
}

}  // namespace zephlist
