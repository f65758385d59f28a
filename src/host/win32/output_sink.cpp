/*
 * Carries console output to a Win32 handle, either as unchanged bytes or as UTF-16 for a console
 * window. HandleSink writes directly until a signal is pending, and from then on puts a time limit
 * on each write. ConsoleSink decodes UTF-8, keeps an unfinished sequence for the next call and
 * passes the rest to its ConsoleWriter.
 */
#include "host/win32/output_sink.h"

#include <algorithm>
#include <string>
#include <thread>

#include "dos/utf8.h"
#include "host/signals.h"
#include "host/win32/error.h"
#include "host/win32/handle.h"
#include "host/win32/text.h"

namespace zephlist {

namespace {

class HandleSink final : public OutputSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}

  HostResult<std::size_t> write_some(std::string_view bytes) override {
    // At most 1 MiB a call; the count returned tells the caller how much was taken.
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
    // GetCurrentThread gives a pseudo-handle that means whichever thread uses it. The watchdog
    // needs a real one, or it would cancel its own input and output instead of this thread's
    // write.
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
    // Read before SetEvent, which could overwrite the thread's last error.
    const DWORD error_code = done ? ERROR_SUCCESS : ::GetLastError();
    ::SetEvent(written_event.get());
    // The watchdog uses the event and the thread handle, so it must end before they are closed on
    // return.
    watchdog.join();
    if (error_code == ERROR_OPERATION_ABORTED) return std::size_t{written};
    if (!done) return failed_with(host_error_from_win32(error_code));
    return static_cast<std::size_t>(written);
  }

  // Borrowed: the sink never closes it.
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

class ConsoleSink final : public OutputSink {
 public:
  explicit ConsoleSink(std::unique_ptr<ConsoleWriter> writer) : writer_(std::move(writer)) {}

  // A glyph that the output buffer split between two writes waits for its
  // last bytes.
  HostResult<std::size_t> write_some(std::string_view bytes) override {
    partial_.append(bytes);
    std::string_view rest = partial_;
    std::wstring text;
    // Enough in every case: UTF-16 takes no more units than UTF-8 takes bytes.
    text.reserve(rest.size());
    while (!rest.empty()) {
      const Utf8Sequence sequence = first_utf8_sequence(rest);
      if (sequence.kind == Utf8Sequence::Kind::incomplete) break;
      // A malformed sequence becomes U+FFFD and the loop goes on, so bad bytes cannot hold up what
      // follows.
      append_utf16(text, sequence.kind == Utf8Sequence::Kind::character ? sequence.code_point : U'\uFFFD');
      rest.remove_prefix(sequence.length);
    }
    // Keeps only the unfinished tail: of E2 95 94 E2, the last byte stays. rest points into
    // partial_, so it is not used after this.
    partial_.erase(0, partial_.size() - rest.size());
    const HostError error = writer_->write(text);
    if (error != HostError::none) return error;
    // Bytes held back count as taken, or the caller would send them again.
    return bytes.size();
  }

 private:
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
