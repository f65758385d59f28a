#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zephlist {

// The one UTF-8 decoder: host names and paths on Windows, and the glyphs the
// renderers produce, on their way to code page 437 or to UTF-16.

// The sequence that starts a text.
struct Utf8Sequence {
  enum class Kind : std::uint8_t {
    character,   // a well-formed sequence
    malformed,   // no character: a stray byte, an overlong form, a surrogate, past U+10FFFF
    incomplete,  // the text ends inside a sequence
  };
  Kind kind;
  char32_t code_point;  // for a character
  // The bytes the sequence takes: a character's, or for a malformed one the
  // bytes up to the first that cannot belong to it (at least one); for an
  // incomplete one, all of the text.
  std::size_t length;
};

// The first sequence of a text that is not empty.
Utf8Sequence first_utf8_sequence(std::string_view text);

// One character as UTF-8.
std::string utf8_of(char32_t code_point);

}  // namespace zephlist
