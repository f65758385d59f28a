/*
 * Checks blank trimming and the little-endian integer fields on byte strings small enough to work
 * out by hand. The trimming cases cover both loops of trimmed(), the one that drops eight blanks
 * at a time and the one that finishes byte by byte.
 */
#include "bbsdata/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephlist {
namespace {

TEST(Fields, TrimmedRemovesOnlyTrailingBlanks) {
  EXPECT_EQ(trimmed("GAMES   "), "GAMES");
  EXPECT_EQ(trimmed("  MY FILES  "), "  MY FILES");
  EXPECT_EQ(trimmed("        "), "");
  EXPECT_EQ(trimmed(std::string_view("AB\0  ", 5)), std::string_view("AB\0", 3));
  EXPECT_EQ(trimmed(std::string_view("AB \0", 4)), std::string_view("AB \0", 4));
  EXPECT_EQ(trimmed("AB\t"), "AB\t");
  // Fields of 64 bytes, where blanks are skipped eight at a time.
  const std::string blanks(64, ' ');
  EXPECT_EQ(trimmed(blanks), "");
  // Seven words of blanks go first, 56 bytes; the remaining word holds the x, so the byte loop
  // takes its seven blanks.
  EXPECT_EQ(trimmed("x" + blanks.substr(1)), "x");
  EXPECT_EQ(trimmed(blanks.substr(8) + "12345678"), blanks.substr(8) + "12345678");
  // Z is byte 56, so one word is dropped and the next one stops both loops.
  EXPECT_EQ(trimmed(blanks.substr(9) + "Z" + blanks.substr(0, 8)), blanks.substr(9) + "Z");
  EXPECT_EQ(trimmed(std::string(56, 'd') + std::string(7, ' ') + '\0'),
            std::string(56, 'd') + std::string(7, ' ') + '\0');
}

TEST(Fields, IntegersAreSignedLittleEndian) {
  struct Case {
    std::vector<unsigned char> bytes;
    std::int16_t int16;
    std::int32_t int32;
  };
  // The int16 is read from the first two bytes of the same four: 4E 17 03 00 gives 0x174E, and as
  // int32 3 * 65536 + 5966 = 202574.
  const Case cases[] = {
      {{0x01, 0x00, 0x00, 0x00}, 1, 1},           {{0xFF, 0xFF, 0xFF, 0xFF}, -1, -1},
      {{0x00, 0x00, 0x00, 0x80}, 0, INT32_MIN},   {{0x00, 0x80, 0xFF, 0xFF}, -32768, -32768},
      {{0xFF, 0xFF, 0xFF, 0x7F}, -1, INT32_MAX},  {{0xFF, 0x7F, 0x00, 0x00}, 32767, 32767},
      {{0x4E, 0x17, 0x03, 0x00}, 0x174E, 202574},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(int16_field(c.bytes, 0), c.int16);
    EXPECT_EQ(int32_field(c.bytes, 0), c.int32);
  }
}

}  // namespace
}  // namespace zephlist
