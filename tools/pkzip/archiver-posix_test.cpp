#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "archiver.h"

namespace zephlist {
namespace {

TEST(ArchiverComment, ReadsStandardInputUpToTheMark) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string input = "line 1\r\n\x1B[0m\xDB\x1A after the mark";
  ASSERT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  HostFile stdin_file = standard_input();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(ends[0]);
  // The writer stays open: reading must stop at the mark, not wait for the end.
  const auto comment = read_comment(stdin_file);
  ::close(ends[1]);
  ASSERT_TRUE(std::holds_alternative<std::string>(comment));
  EXPECT_EQ(std::get<std::string>(comment), "line 1\r\n\x1B[0m\xDB");
}

}  // namespace
}  // namespace zephlist
