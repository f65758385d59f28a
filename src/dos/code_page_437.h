#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zephlist {

// DOS text is code page 437. These convert it to and from Unicode: the names
// a Windows folder holds, the glyphs a console shows.

// The character a byte stands for in a file name: ASCII as itself, 0x80..0xFF
// as the letters and signs DOS showed for them (0x81 is U+00FC).
char16_t name_character(unsigned char byte);
// The glyph a byte shows on screen: as name_character, and 0x01..0x1F and
// 0x7F as their symbols (0x01 is U+263A); 0x00 is U+0020.
char16_t screen_glyph(unsigned char byte);
// The byte whose name_character is code_point; none when code page 437 has
// no such character.
std::optional<unsigned char> name_byte(char32_t code_point);

// A name's bytes as UTF-8, through name_character.
std::string utf8_from_dos_name(std::string_view dos_name);
// A UTF-8 name's characters as code page 437 bytes; none when one of them has
// no byte or the text is not UTF-8.
std::optional<std::string> dos_name_from_utf8(std::string_view utf8_name);

}  // namespace zephlist
