#include "platform/command_tail.h"

#include <gtest/gtest.h>

namespace zephlist {
namespace {

TEST(CommandTail, EachArgumentAfterOneBlank) {
  EXPECT_EQ(command_tail({}), "");
  EXPECT_EQ(command_tail({"c:\\files", "555 1212"}), " c:\\files 555 1212");
  // Blanks and tabs inside an argument stay; an empty argument still adds its blank.
  EXPECT_EQ(command_tail({"  a\tb ", ""}), "   a\tb  ");
}

}  // namespace
}  // namespace zephlist
