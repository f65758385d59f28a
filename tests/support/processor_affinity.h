#pragma once

#include <cstdint>

namespace zephlist::testing {

// Keeps this process on one of its processors while it lives, so code that
// splits work by the processors it may use takes its one-processor path.
class OneProcessor {
 public:
  OneProcessor();
  ~OneProcessor();
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  std::uint64_t saved_[16] = {};  // the host's record of the processors allowed before
};

}  // namespace zephlist::testing
