#include "host/win32/output_sink.h"

#include <algorithm>
#include <string>
#include <thread>

#include "host/signals.h"
#include "host/win32/error.h"
#include "host/win32/handle.h"

namespace zephlist {

namespace {

// How long a run being stopped waits for its output to take more.
constexpr DWORD stopping_wait_ms = 1000;

class HandleSink final : public OutputSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}

  HostResult<std::size_t> write_some(std::string_view bytes) override {
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (pending_signal() != 0) return write_while_stopping(bytes.data(), count);
    if (!::WriteFile(handle_, bytes.data(), count, &written, nullptr)) return last_host_error();
    return static_cast<std::size_t>(written);
  }

 private:
  // A run being stopped must end even when nobody reads its output: a write
  // that the output has not taken within a moment is called off, and 0 says
  // it took nothing.
  HostResult<std::size_t> write_while_stopping(const char* bytes, DWORD count) {
    HANDLE writer = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &writer, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      return last_host_error();
    }
    const UniqueHandle writer_owned(writer);
    const UniqueHandle written_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread watchdog([&] {
      if (::WaitForSingleObject(written_event.get(), stopping_wait_ms) == WAIT_TIMEOUT) ::CancelSynchronousIo(writer);
    });
    DWORD written = 0;
    const BOOL done = ::WriteFile(handle_, bytes, count, &written, nullptr);
    const DWORD error_code = done ? ERROR_SUCCESS : ::GetLastError();
    ::SetEvent(written_event.get());
    watchdog.join();
    if (error_code == ERROR_OPERATION_ABORTED) return std::size_t{written};
    if (!done) return failed_with(host_error_from_win32(error_code));
    return static_cast<std::size_t>(written);
  }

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
    return bytes.size();
  }

 private:
  wchar_t decode() const {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(partial_[at])); };
    if (partial_.size() == 1) return static_cast<wchar_t>(byte(0));
    if (partial_.size() == 2) return static_cast<wchar_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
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
