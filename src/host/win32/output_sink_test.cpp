// The console window's output: what the renderer and the transcript produce
// reaches WriteConsoleW as UTF-16, every code page 437 glyph as itself.

#include "host/win32/output_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "console/terminal.h"
#include "dos/console.h"
#include "host/signals.h"
#include "host/win32/signals.h"
#include "host/win32/text.h"
#include "support/test_console.h"

namespace zephlist {
namespace {

// What a console window would have been given.
class RecordingWriter final : public ConsoleWriter {
 public:
  explicit RecordingWriter(std::wstring& written) : written_(written) {}
  HostError write(std::wstring_view text) override {
    written_ += text;
    return HostError::none;
  }

 private:
  std::wstring& written_;
};

class FixedHost final : public TerminalHost {
 public:
  std::optional<CursorPosition> cursor() override { return CursorPosition{3, 1}; }
  int height() override { return 25; }
};

// A short run's console: a heading of box drawing, a name with an accented
// letter, and a description holding an escape sequence of its own.
void draw(Console& console) {
  console.clear_window();
  console.write_line("\xC9\xCD\xCD\xBB Harbour Light");
  console.write_line("CAF\x90.ZIP   caf\x82 menu \x1b[2J\x07");
  console.write_text("\xB0\xB1\xB2");
  console.finish();
}

TEST(ConsoleWindowOutput, TerminalModeWritesTheRenderersSequencesAsUtf16Glyphs) {
  std::string expected_bytes;
  {
    Console reference(make_terminal_device(std::make_unique<testing::StringSink>(expected_bytes),
                                           std::make_unique<FixedHost>(), std::make_unique<testing::LinesKeyboard>(""),
                                           true));
    draw(reference);
  }
  std::wstring written;
  {
    Console console(make_terminal_device(console_sink(std::make_unique<RecordingWriter>(written)),
                                         std::make_unique<FixedHost>(), std::make_unique<testing::LinesKeyboard>(""),
                                         true));
    draw(console);
  }
  EXPECT_EQ(written, utf16_from_utf8(expected_bytes));
  EXPECT_NE(written.find(L"\x1b[1;24r"), std::wstring::npos) << "the window as the scrolling region";
  EXPECT_NE(written.find(L"\u2554\u2550\u2550\u2557 Harbour Light"), std::wstring::npos);
  EXPECT_NE(written.find(L"CAF\u00C9.ZIP   caf\u00E9 menu \u2190[2J\u2022"), std::wstring::npos);
  EXPECT_NE(written.find(L"\u2591\u2592\u2593"), std::wstring::npos);
  EXPECT_EQ(written.find(L"\x1b[2J"), std::wstring::npos) << "a data byte acted as a control";
}

TEST(ConsoleWindowOutput, TranscriptInASmallWindowShowsGlyphsLineByLine) {
  std::wstring written;
  {
    Console console(make_transcript_device(
        std::make_unique<OutputBuffer>(console_sink(std::make_unique<RecordingWriter>(written))),
        std::make_unique<testing::LinesKeyboard>(""), TranscriptBytes{false, true}));
    draw(console);
  }
  EXPECT_EQ(written,
            L"\u2554\u2550\u2550\u2557 Harbour Light\n"
            L"CAF\u00C9.ZIP   caf\u00E9 menu \u2190[2J\u2022\n"
            L"\u2591\u2592\u2593\n");
}

TEST(ConsoleWindowOutput, AGlyphSplitBetweenTwoWritesArrivesWhole) {
  std::wstring written;
  const auto sink = console_sink(std::make_unique<RecordingWriter>(written));
  const std::string box = "\xE2\x95\x94\xE2\x95\x90";  // two glyphs in UTF-8
  for (std::size_t split = 0; split <= box.size(); ++split) {
    written.clear();
    ASSERT_EQ(sink->write_some(box.substr(0, split)).value(), split);
    ASSERT_EQ(sink->write_some(box.substr(split)).value(), box.size() - split);
    EXPECT_EQ(written, L"\u2554\u2550") << "split after " << split;
  }
}

// In a child process, since an interrupt once recorded stays recorded.
TEST(HandleSink, ARunBeingStoppedWaitsOnlyAMomentForAReaderThatTakesNothing) {
  EXPECT_EXIT(
      {
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        if (!::CreatePipe(&read_end, &write_end, nullptr, 4096)) std::_Exit(5);
        on_console_control(CTRL_C_EVENT);
        OutputBuffer output(handle_sink(write_end));
        output.append(std::string(256 * 1024, 'x'));  // far more than the pipe holds; nobody reads
        const auto start = std::chrono::steady_clock::now();
        output.flush();
        const auto waited = std::chrono::steady_clock::now() - start;
        std::_Exit(waited < std::chrono::seconds(10) ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zephlist
