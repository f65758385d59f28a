#include "platform/console_device.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/failure.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace zephlist {

namespace {
// How long a run being stopped waits for its output to take more.
constexpr int stopping_wait_ms = 1000;
// How often, at most, the transcript's finished lines are written out.
constexpr long long progress_interval_ms = 100;
}  // namespace

void OutputBuffer::append(std::string_view bytes) {
  if (broken_) return;
  if (target_ != nullptr) {
    target_->append(bytes);
    return;
  }
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), capacity - pending_size_);
    std::memcpy(pending_.get() + pending_size_, bytes.data(), count);
    pending_size_ += count;
    bytes.remove_prefix(count);
    if (pending_size_ == capacity) flush();
  }
}

void OutputBuffer::append(char byte) {
  if (broken_) return;
  if (target_ != nullptr) {
    target_->push_back(byte);
    return;
  }
  pending_[pending_size_++] = byte;
  if (pending_size_ == capacity) flush();
}

void OutputBuffer::flush() {
  std::size_t done = 0;
  while (!broken_ && done < pending_size_) {
    std::size_t count = pending_size_ - done;
    // A run being stopped must end even when nobody reads its output: it
    // writes what the output takes within a moment and drops the rest, and
    // all later output.
    if (pending_signal() != 0) {
      pollfd ready{descriptor_, POLLOUT, 0};
      if (::poll(&ready, 1, stopping_wait_ms) <= 0 || (ready.revents & POLLOUT) == 0) {
        broken_ = true;
        break;
      }
      count = std::min<std::size_t>(count, PIPE_BUF);  // what a ready pipe takes without blocking
    }
    const ssize_t written = ::write(descriptor_, pending_.get() + done, count);
    if (written >= 0) {
      done += static_cast<std::size_t>(written);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard output: wait until it takes more.
      pollfd ready{descriptor_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else if (errno != EINTR) {
      const int error_number = errno;
      broken_ = true;
      pending_size_ = 0;
      throw Failure(failure_from_errno(error_number, Operation::write), {Site::console, Operation::write});
    }
  }
  pending_size_ = 0;
}

namespace {

// Transcript mode. Bytes go out as they are placed and an LF as each line
// ends, so a line shows exactly the bytes the program put on it; a line left
// open is shown up to where it stands when output is flushed (before a
// command or a keyboard read), as a person would have seen it.
class TranscriptDevice final : public ConsoleDevice {
 public:
  TranscriptDevice(std::unique_ptr<OutputBuffer> output, std::unique_ptr<Keyboard> keyboard, TranscriptBytes bytes)
      : ConsoleDevice(std::move(keyboard)), output_(std::move(output)), bytes_(bytes) {}

  void placed(int row, int, std::string_view bytes) override {
    if (line_open_ && row != open_row_) output_->append('\n');
    if (bytes_ == TranscriptBytes::unchanged) {
      output_->append(bytes);
    } else {
      for (char byte : bytes) {
        output_->append(terminal_glyph(static_cast<unsigned char>(byte), bytes_ == TranscriptBytes::glyphs_utf8));
      }
    }
    line_open_ = true;
    open_row_ = row;
  }
  void line_ended(int) override {
    output_->append('\n');
    line_open_ = false;
    flush_now_and_then();
  }
  void scrolled(int, int) override {}
  void cleared(int, int) override { close_open_line(); }
  void window_set(int, int) override { close_open_line(); }

  std::optional<CursorPosition> start(const Screen&) override { return std::nullopt; }
  void show_cursor(const Screen&) override { output_->flush(); }
  void line_echoed() override { line_open_ = false; }
  std::optional<CursorPosition> cursor_after_command() override { return std::nullopt; }

  void finish(const Screen&) noexcept override {
    if (finished_) return;
    finished_ = true;
    try {
      close_open_line();
      output_->flush();
    } catch (const Failure&) {
      // Nothing is left to tell the failure to.
    }
  }

 private:
  // Finished lines reach standard output within about a tenth of a second
  // of each other, so a cron log followed with `tail -f` shows a slow run's
  // progress, while a fast run still writes only now and then. The coarse
  // clock costs next to nothing per line.
  void flush_now_and_then() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long long now_ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (now_ms - last_flush_ms_ < progress_interval_ms) return;
    output_->flush();
    last_flush_ms_ = now_ms;
  }

  // Text left on a row that the program never ended still made a line.
  void close_open_line() {
    if (line_open_) output_->append('\n');
    line_open_ = false;
  }

  std::unique_ptr<OutputBuffer> output_;
  TranscriptBytes bytes_;
  bool line_open_ = false;
  int open_row_ = 0;
  long long last_flush_ms_ = 0;
  bool finished_ = false;
};

class LinesKeyboard final : public Keyboard {
 public:
  explicit LinesKeyboard(std::string lines) : lines_(std::move(lines)) {}

  std::string read_line() override {
    const std::size_t end = lines_.find('\n', next_);
    if (end == std::string::npos) {
      next_ = lines_.size();
      throw Failure(FailureKind::input_past_end_of_file, {Site::keyboard, Operation::read});
    }
    std::string line = lines_.substr(next_, end - next_);
    next_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  bool echoes() const override { return false; }
  bool interactive() const override { return false; }
  void wait_for_key(const std::function<void()>& show_prompt) override { show_prompt(); }

 private:
  std::string lines_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<Keyboard> Keyboard::for_lines(std::string lines) {
  return std::make_unique<LinesKeyboard>(std::move(lines));
}

std::unique_ptr<ConsoleDevice> make_transcript_device(std::unique_ptr<OutputBuffer> output,
                                                      std::unique_ptr<Keyboard> keyboard, TranscriptBytes bytes) {
  return std::make_unique<TranscriptDevice>(std::move(output), std::move(keyboard), bytes);
}

}  // namespace zephlist
