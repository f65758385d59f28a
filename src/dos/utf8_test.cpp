#include "dos/utf8.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

using Kind = Utf8Sequence::Kind;

TEST(Utf8, TheFirstSequenceOfAText) {
  const struct {
    std::string_view text;
    Kind kind;
    char32_t code_point;
    std::size_t length;
  } cases[] = {
      {"A.DAT", Kind::character, U'A', 1},
      {"\xC3\xBC"
       "ller",
       Kind::character, U'\u00FC', 2},
      {"\xE2\x96\x91", Kind::character, U'\u2591', 3},
      {"\xF0\x9F\x98\x80", Kind::character, U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", Kind::character, U'\U0010FFFF', 4},
      // What is no character takes up to the first byte that cannot be part
      // of it, so the next one is read afresh.
      {"\x80"
       "A",
       Kind::malformed, 0, 1},  // a stray continuation byte
      {"\xFF", Kind::malformed, 0, 1},
      {"\xF5\x80\x80\x80", Kind::malformed, 0, 1},  // no lead byte past U+10FFFF
      {"\xC3"
       "A",
       Kind::malformed, 0, 1},  // the sequence cut off by a character
      {"\xE2\x96"
       "A",
       Kind::malformed, 0, 2},
      {"\xC0\xAF", Kind::malformed, 0, 2},  // '/' overlong: a separator in disguise
      {"\xE0\x80\xAF", Kind::malformed, 0, 3},
      {"\xED\xA0\x80", Kind::malformed, 0, 3},      // a surrogate
      {"\xF4\x90\x80\x80", Kind::malformed, 0, 4},  // past U+10FFFF
      // The text ends inside a sequence: the rest may follow.
      {"\xE2", Kind::incomplete, 0, 1},
      {"\xE2\x96", Kind::incomplete, 0, 2},
      {"\xF0\x9F\x98", Kind::incomplete, 0, 3},
  };
  for (const auto& c : cases) {
    const Utf8Sequence sequence = first_utf8_sequence(c.text);
    EXPECT_EQ(sequence.kind, c.kind) << ::testing::PrintToString(c.text);
    if (c.kind == Kind::character) {
      EXPECT_EQ(sequence.code_point, c.code_point) << ::testing::PrintToString(c.text);
    }
    EXPECT_EQ(sequence.length, c.length) << ::testing::PrintToString(c.text);
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  for (const char32_t code_point : {U'\0', U'A', U'\u007F', U'\u0080', U'\u00FC', U'\u07FF', U'\u0800', U'\u2591',
                                    U'\uFFFD', U'\U00010000', U'\U0001F600', U'\U0010FFFF'}) {
    const std::string bytes = utf8_of(code_point);
    const Utf8Sequence sequence = first_utf8_sequence(bytes);
    EXPECT_EQ(sequence.kind, Kind::character) << static_cast<unsigned>(code_point);
    EXPECT_EQ(sequence.code_point, code_point);
    EXPECT_EQ(sequence.length, bytes.size());
  }
  EXPECT_EQ(utf8_of(U'\u2591'), "\xE2\x96\x91");
}

}  // namespace
}  // namespace zephlist
