#include "console/transcript.h"

#include <algorithm>
#include <cstring>

#include "console/terminal.h"
#include "dos/clock.h"
#include "dos/failure.h"

namespace zephlist {

bool ProgressPacing::due() {
  const std::int64_t now_ms = coarse_milliseconds();
  if (now_ms - last_ms_ < interval_ms) return false;
  last_ms_ = now_ms;
  return true;
}

void OutputBuffer::append(std::string_view bytes) {
  if (broken_) return;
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
  pending_[pending_size_++] = byte;
  if (pending_size_ == capacity) flush();
}

void OutputBuffer::flush() {
  std::size_t done = 0;
  while (!broken_ && done < pending_size_) {
    const auto written = sink_->write_some({pending_.get() + done, pending_size_ - done});
    if (!written.ok()) {
      broken_ = true;
      pending_size_ = 0;
      throw Failure(failure_from_host_error(written.error(), Operation::write), {Site::console, Operation::write});
    }
    // A run being stopped must end even when nobody reads its output: what
    // the output did not take is dropped, and all later output.
    if (written.value() == 0) broken_ = true;
    done += written.value();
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
    append_shown(bytes);
    line_open_ = true;
    open_row_ = row;
  }
  void line_ended(int) override {
    output_->append('\n');
    line_open_ = false;
    if (pacing_.due()) output_->flush();
  }
  void scrolled(int, int) override {}
  void cleared(int, int) override { close_open_line(); }
  void window_set(int, int) override { close_open_line(); }

  std::optional<CursorPosition> start(const Screen&) override { return std::nullopt; }
  void show_cursor(const Screen&) override { output_->flush(); }
  void line_echoed() override { line_open_ = false; }
  std::optional<CursorPosition> cursor_after_command() override { return std::nullopt; }
  bool output_lost() const override { return output_->broken(); }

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
  // Runs of printable ASCII go out as they are; the rest byte by byte.
  void append_shown(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto run_end = std::find_if(bytes.begin(), bytes.end(), [](char byte) {
        return static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) > 0x7E;
      });
      const auto run = static_cast<std::size_t>(run_end - bytes.begin());
      if (run > 0) {
        output_->append(bytes.substr(0, run));
        bytes.remove_prefix(run);
        continue;
      }
      const auto byte = static_cast<unsigned char>(bytes.front());
      if (bytes_.controls_as_carets && (byte < 0x20 || byte == 0x7F)) {
        in_caret_notation(bytes.substr(0, 1), [this](std::string_view piece) { output_->append(piece); });
      } else {
        output_->append(terminal_glyph(byte, bytes_.utf8));
      }
      bytes.remove_prefix(1);
    }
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
  ProgressPacing pacing_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> make_transcript_device(std::unique_ptr<OutputBuffer> output,
                                                      std::unique_ptr<Keyboard> keyboard, TranscriptBytes bytes) {
  return std::make_unique<TranscriptDevice>(std::move(output), std::move(keyboard), bytes);
}

}  // namespace zephlist
