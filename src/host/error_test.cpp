/*
 * Pins down the contract of HostResult: an error makes a failure even when it is none, a value
 * makes a success, and taking a failure's value ends the program.
 */
#include "host/error.h"

#include <gtest/gtest.h>

#include <string>

namespace zephlist {
namespace {

TEST(HostResult, AnErrorIsAlwaysAFailure) {
  const struct {
    HostError given;
    HostError kept;
  } cases[] = {
      {HostError::none, HostError::other},  // a host that failed without saying why
      {HostError::other, HostError::other},
      {HostError::not_found, HostError::not_found},
      {HostError::link_refused, HostError::link_refused},
      {HostError::no_space, HostError::no_space},
  };
  for (const auto& c : cases) {
    const HostResult<int> result(c.given);
    EXPECT_FALSE(result.ok()) << static_cast<int>(c.given);
    EXPECT_EQ(result.error(), c.kept) << static_cast<int>(c.given);
    EXPECT_EQ(failed_with(c.given), c.kept) << static_cast<int>(c.given);
  }
}

TEST(HostResult, AValueIsASuccess) {
  const HostResult<std::string> result(std::string("QCFILE.DIR"));
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.error(), HostError::none);
  EXPECT_EQ(result.value(), "QCFILE.DIR");
  // An int does not convert to HostError, so 0 is stored as a value and is not mistaken for none.
  EXPECT_EQ(HostResult<int>(0).value(), 0);
}

// EXPECT_DEATH runs the statement in a child process and matches its standard error, so the abort
// does not end the test run.
TEST(HostResultDeathTest, TheValueOfAFailureEndsTheProgram) {
  EXPECT_DEATH((void)HostResult<int>(HostError::not_found).value(), "value of a failed host call");
  // none has become other by the time value() checks it, so this aborts as well.
  EXPECT_DEATH((void)HostResult<int>(HostError::none).value(), "value of a failed host call");
}

}  // namespace
}  // namespace zephlist
