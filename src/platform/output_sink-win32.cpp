/*
 * Turns bytes into Windows output by two routes. A file or pipe handle gets the bytes as they are
 * through WriteFile. A console gets UTF-16: ConsoleSink decodes the UTF-8 it is given and hands
 * the text to a ConsoleWriter, which keeps calling WriteConsoleW until the text is used up. Since
 * ConsoleSink carries an unfinished sequence from one call to the next, one sink must see the
 * whole stream in order.
 */
#include "platform/output_sink-win32.h"

#include <algorithm>
#include <string>

#include "platform/host_error-win32.h"

namespace zephlist {

namespace {

class HandleSink final : public OutputSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}

  HostResult<std::size_t> write_some(std::string_view bytes) override {
    // At most 1 MiB goes out per call, so the cast to DWORD cannot lose bits; the returned count
    // tells how much of a longer text was taken.
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(handle_, bytes.data(), count, &written, nullptr)) return last_host_error();
    return static_cast<std::size_t>(written);
  }

 private:
  HANDLE handle_;
};

class WriteConsoleWriter final : public ConsoleWriter {
 public:
  explicit WriteConsoleWriter(HANDLE console) : console_(console) {}

  HostError write(std::wstring_view text) override {
    while (!text.empty()) {
      // Old consoles refuse very large writes.
      const DWORD count = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
      DWORD written = 0;
      if (!::WriteConsoleW(console_, text.data(), count, &written, nullptr)) {
        return last_host_error();
      }
      // Drops only what the console took, so a short write resumes at the next character.
      text.remove_prefix(written);
    }
    return HostError::none;
  }

 private:
  HANDLE console_;
};

// The length of the UTF-8 sequence that starts with lead, 0 for a byte that
// starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  // Continuation bytes, C0, C1 and everything from F0 up end here, so a four-byte sequence is
  // shown as four U+FFFD.
  return 0;
}

class ConsoleSink final : public OutputSink {
 public:
  explicit ConsoleSink(std::unique_ptr<ConsoleWriter> writer) : writer_(std::move(writer)) {}

  // A glyph that the output buffer split between two writes waits for its
  // last bytes.
  HostResult<std::size_t> write_some(std::string_view bytes) override {
    std::wstring text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
      partial_ += byte;
      const std::size_t length = sequence_length(static_cast<unsigned char>(partial_[0]));
      if (length != 0 && partial_.size() < length) continue;
      text += length == 0 ? L'\uFFFD' : decode();
      partial_.clear();
    }
    const HostError error = writer_->write(text);
    if (error != HostError::none) return error;
    // Bytes still held in partial_ count as written, so they must not be offered again.
    return bytes.size();
  }

 private:
  wchar_t decode() const {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(partial_[at])); };
    if (partial_.size() == 1) return static_cast<wchar_t>(byte(0));
    if (partial_.size() == 2) return static_cast<wchar_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    // E2 94 80 gives 0x2000 | 0x500 | 0 = U+2500.
    return static_cast<wchar_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
  }

  std::unique_ptr<ConsoleWriter> writer_;
  std::string partial_;
};

}  // namespace

std::unique_ptr<OutputSink> handle_sink(HANDLE handle) { return std::make_unique<HandleSink>(handle); }

std::unique_ptr<ConsoleWriter> console_writer(HANDLE console) { return std::make_unique<WriteConsoleWriter>(console); }

std::unique_ptr<OutputSink> console_sink(std::unique_ptr<ConsoleWriter> writer) {
  return std::make_unique<ConsoleSink>(std::move(writer));
}

}  // namespace zephlist
