#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "dos/console.h"
#include "dos/console_device.h"
#include "host/error.h"

namespace zephlist {

// How long a run being stopped waits for its output to take more.
inline constexpr int stopping_wait_ms = 1000;

// Where console output goes: standard output, or a fake in tests.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes some of the bytes, waiting until the output takes at least one,
  // and returns how many it took. While the run is being stopped it waits
  // only stopping_wait_ms, and 0 says the output took nothing in that time.
  virtual HostResult<std::size_t> write_some(std::string_view bytes) = 0;
};

// Bytes on their way to a sink. They are kept in a large buffer and written
// when it fills and when flushed, so a run of a million lines costs few
// system calls.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::unique_ptr<OutputSink> sink) : sink_(std::move(sink)), pending_(new char[capacity]) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void append(std::string_view bytes);
  void append(char byte);
  // A failed write is the console's fatal failure. Later output is dropped,
  // so writing the failure report cannot fail a second time.
  void flush();
  // Output was dropped: a write failed, or a run being stopped gave up on it.
  bool broken() const { return broken_; }

 private:
  static constexpr std::size_t capacity = 64 * 1024;
  std::unique_ptr<OutputSink> sink_;
  // Allocated once, so no line of a long run allocates.
  std::unique_ptr<char[]> pending_;
  std::size_t pending_size_ = 0;
  bool broken_ = false;
};

// When output that is not asked for yet goes out anyway: finished lines
// reach the transcript or the terminal within about a tenth of a second of
// each other, so a slow run shows its progress line by line (to a person
// watching, or a cron log followed with `tail -f`), while a fast one costs a
// write only now and then. The coarse clock costs next to nothing per line.
class ProgressPacing {
 public:
  static constexpr std::int64_t interval_ms = 100;
  // Whether output is to go out now, the first finished line included; a
  // yes starts the next interval.
  bool due();

 private:
  std::int64_t last_ms_ = 0;
};

// How a transcript shows the program's bytes: as terminal mode shows them
// (terminal_glyph), so that text from the BBS's data cannot drive the
// terminal of whoever reads the transcript, and no byte reaches it as a
// control character. Into a file or a pipe the control bytes 0x00-0x1F and
// 0x7F are written in caret notation instead ("^[" for ESC, "^@" for NUL,
// "^?" for DEL).
struct TranscriptBytes {
  bool controls_as_carets;
  // The reader's character set is UTF-8: code page 437 glyphs in UTF-8,
  // otherwise '?' for all but printable ASCII.
  bool utf8;
};

// Transcript mode: each console line goes out as its bytes and an LF.
std::unique_ptr<ConsoleDevice> make_transcript_device(std::unique_ptr<OutputBuffer> output,
                                                      std::unique_ptr<Keyboard> keyboard, TranscriptBytes bytes);

}  // namespace zephlist
