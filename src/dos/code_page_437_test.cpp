#include "dos/code_page_437.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

TEST(CodePage437, NameCharactersAndBack) {
  const struct {
    unsigned char byte;
    char16_t character;
  } cases[] = {
      {'A', u'A'},    {' ', u' '},    {0x7F, 0x007F}, {0x80, 0x00C7}, {0x81, 0x00FC},
      {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_character(c.byte), c.character) << int{c.byte};
    EXPECT_EQ(name_byte(c.character), c.byte) << int{c.byte};
  }
  // Every byte comes back from its character: the table has no repeats.
  for (int byte = 0; byte < 256; ++byte)
    EXPECT_EQ(name_byte(name_character(static_cast<unsigned char>(byte))), byte) << byte;
  EXPECT_EQ(name_byte(0x00E3), std::nullopt);  // a-tilde is not in the code page
  EXPECT_EQ(name_byte(0x263A), std::nullopt);  // a screen symbol is no name character
}

TEST(CodePage437, ScreenGlyphsShowControlBytesAsSymbols) {
  EXPECT_EQ(screen_glyph(0x00), u' ');
  EXPECT_EQ(screen_glyph(0x01), 0x263A);
  EXPECT_EQ(screen_glyph(0x1B), 0x2190);
  EXPECT_EQ(screen_glyph(0x7F), 0x2302);
  EXPECT_EQ(screen_glyph(0x81), 0x00FC);
  EXPECT_EQ(screen_glyph('z'), u'z');
}

TEST(CodePage437, NamesThroughUtf8) {
  EXPECT_EQ(utf8_from_dos_name("M\x81LLER.DAT"), "M\xC3\xBCLLER.DAT");
  EXPECT_EQ(utf8_from_dos_name("\xB0\xFE"), "\xE2\x96\x91\xE2\x96\xA0");
  EXPECT_EQ(dos_name_from_utf8("M\xC3\xBCLLER.DAT"), "M\x81LLER.DAT");
  EXPECT_EQ(dos_name_from_utf8("\xE2\x96\x91\xE2\x96\xA0"), "\xB0\xFE");
  // Characters outside the code page, broken and overlong UTF-8 have no DOS name.
  for (const std::string_view utf8 : {"\xC3\xA3", "\xF0\x9F\x98\x80", "\xC3", "\x81", "\xC0\xAF", "\xE0\x80\xAF"})
    EXPECT_EQ(dos_name_from_utf8(utf8), std::nullopt) << utf8;
}

}  // namespace
}  // namespace zephlist
