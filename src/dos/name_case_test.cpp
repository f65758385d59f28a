#include "dos/name_case.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace zephlist {
namespace {

// Every pair of bytes: the same name exactly when they are an ASCII letter
// in both cases or one of the eight accented pairs.
TEST(NameCase, FoldsAsciiLettersAndTheEightAccentedPairsOnly) {
  std::set<std::pair<int, int>> pairs = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                         {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (int c = 'a'; c <= 'z'; ++c) pairs.emplace(c, c - 'a' + 'A');
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const bool expected = a == b || pairs.contains({a, b}) || pairs.contains({b, a});
      const std::string x(1, static_cast<char>(a));
      const std::string y(1, static_cast<char>(b));
      ASSERT_EQ(same_dos_name(x, y), expected) << std::hex << a << " " << b;
    }
  }
}

TEST(NameCase, ComparesWholeNames) {
  EXPECT_TRUE(same_dos_name("\x82T\x82.DAT", "\x90t\x90.dat"));  // eTe, ETE with acutes
  EXPECT_FALSE(same_dos_name("\xE5X.DAT", "\xE4X.DAT"));         // sigma, capital sigma
  EXPECT_FALSE(same_dos_name("AREA.DAT", "AREA.DA"));
  EXPECT_EQ(dos_name_lower("M\x9ALLER.\x8E"), "m\x81ller.\x84");
}

}  // namespace
}  // namespace zephlist
