#include "dos/command_tail.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

TEST(CommandTail, EachArgumentAfterOneBlank) {
  const char* none[] = {"zephlist"};
  EXPECT_EQ(command_tail(1, none), "");

  const char* two[] = {"zephlist", "c:\\files", "555 1212"};
  EXPECT_EQ(command_tail(3, two), " c:\\files 555 1212");

  // Blanks and tabs inside an argument stay; an empty argument still adds its blank.
  const char* odd[] = {"zephlist", "  a\tb ", ""};
  EXPECT_EQ(command_tail(3, odd), "   a\tb  ");
}

}  // namespace
}  // namespace zephlist
