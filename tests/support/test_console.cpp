/*
 * Joins a console to plain strings: output passes through a buffer into the caller's transcript,
 * which must outlive the console, and input comes from text fixed beforehand.
 */
#include "support/test_console.h"

#include "dos/failure.h"

namespace zephlist::testing {

std::string LinesKeyboard::read_line() {
  const std::size_t end = lines_.find('\n', next_);
  // A line counts only once its '\n' is found: "a\nb" gives "a", then the failure.
  if (end == std::string::npos) {
    next_ = lines_.size();
    throw Failure(FailureKind::input_past_end_of_file, {Site::keyboard, Operation::read});
  }
  std::string line = lines_.substr(next_, end - next_);
  next_ = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::unique_ptr<Console> test_console(std::string& transcript, std::string keyboard) {
  return std::make_unique<Console>(
      make_transcript_device(std::make_unique<OutputBuffer>(std::make_unique<StringSink>(transcript)),
                             std::make_unique<LinesKeyboard>(std::move(keyboard)), TranscriptBytes{true, true}));
}

}  // namespace zephlist::testing
