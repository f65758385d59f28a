#pragma once

#include <memory>
#include <string>

#include "console/transcript.h"
#include "dos/console.h"

namespace zephlist::testing {

// Console output appended to a string.
class StringSink : public OutputSink {
 public:
  explicit StringSink(std::string& target) : target_(target) {}
  HostResult<std::size_t> write_some(std::string_view bytes) override {
    target_.append(bytes);
    return bytes.size();
  }

 private:
  std::string& target_;
};

// A keyboard that types the given lines; never interactive, echoes nothing.
class LinesKeyboard : public Keyboard {
 public:
  explicit LinesKeyboard(std::string lines) : lines_(std::move(lines)) {}
  std::string read_line() override;
  bool echoes() const override { return false; }
  bool interactive() const override { return false; }
  void wait_for_key(const std::function<void()>& show_prompt) override { show_prompt(); }

 private:
  std::string lines_;
  std::size_t next_ = 0;
};

// A console in transcript mode, its output (through the real buffering)
// appended to transcript, the keyboard typing keyboard's lines.
std::unique_ptr<Console> test_console(std::string& transcript, std::string keyboard = {});

}  // namespace zephlist::testing
