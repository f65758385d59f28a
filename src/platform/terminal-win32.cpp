// Placeholder until the Windows console body lands: transcript mode on
// standard output, lines from standard input, no key wait.
#include <windows.h>

#include "platform/console.h"
#include "platform/console_device.h"
#include "platform/failure.h"
#include "platform/host_error-win32.h"

namespace zephlist {

namespace {

// Asks for the standard output handle at each write and so owns none; nothing is closed when the
// sink goes.
class HandleSink final : public OutputSink {
 public:
  HostResult<std::size_t> write_some(std::string_view bytes) override {
    DWORD written = 0;
    if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr))
      return last_host_error();
    return std::size_t{written};
  }
};

class StandardInputKeyboard final : public Keyboard {
 public:
  // Reads one byte at a time, so nothing after the line feed is taken from standard input. A last
  // line without a line feed is not returned: the end of input throws, and the bytes read so far
  // are dropped.
  std::string read_line() override {
    std::string line;
    for (;;) {
      char byte;
      DWORD got = 0;
      if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) || got == 0)
        throw Failure(FailureKind::input_past_end_of_file, {Site::keyboard, Operation::read});
      if (byte == '\n') break;
      line += byte;
    }
    // Only one carriage return goes, the one before the line feed: "abc\r\n" gives "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  bool echoes() const override { return false; }
  bool interactive() const override { return false; }
  // Returns as soon as the prompt is shown; no input is consumed.
  void wait_for_key(const std::function<void()>& show_prompt) override { show_prompt(); }
};

}  // namespace

std::unique_ptr<Keyboard> Keyboard::for_standard_input() { return std::make_unique<StandardInputKeyboard>(); }

// Ownership nests: the device takes the buffer, which takes the sink, and the console takes the
// device.
std::unique_ptr<Console> Console::for_standard_streams() {
  return std::make_unique<Console>(
      make_transcript_device(std::make_unique<OutputBuffer>(std::make_unique<HandleSink>()), Keyboard::for_standard_input()));
}

}  // namespace zephlist
