#include "host/win32/text.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

TEST(Win32Text, Utf8AndUtf16) {
  const struct {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"C:/BBS/QCFILE.DIR", L"C:/BBS/QCFILE.DIR"},
      {"M\xC3\xBCller \xE2\x96\x91", L"M\u00FCller \u2591"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // past U+FFFF: a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8) << c.utf8;
  }
  // What is no UTF-8 becomes U+FFFD and the text goes on.
  EXPECT_EQ(utf16_from_utf8("a\xFF"
                            "b\xC3"
                            "c\xE2\x96"),
            L"a\uFFFDb\uFFFDc\uFFFD");
}

TEST(Win32Text, CodePage437AndUtf16) {
  EXPECT_EQ(wide_from_cp437("CAF\x90 \xB0\x81"), L"CAF\u00C9 \u2591\u00FC");
  EXPECT_EQ(cp437_from_wide(L"CAF\u00C9 \u2591\u00FC"), "CAF\x90 \xB0\x81");
  EXPECT_EQ(cp437_from_wide(L"\u20AC"), "?");
}

}  // namespace
}  // namespace zephlist
