#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "console/transcript.h"
#include "host/error.h"

namespace zephlist {

// A file or a pipe as console output (a transcript): the bytes unchanged.
std::unique_ptr<OutputSink> handle_sink(HANDLE handle);

// Where text for a console window goes: WriteConsoleW, or a fake in tests.
class ConsoleWriter {
 public:
  virtual ~ConsoleWriter() = default;
  // Writes all of the text.
  virtual HostError write(std::wstring_view text) = 0;
};

std::unique_ptr<ConsoleWriter> console_writer(HANDLE console);

// A console window as output. The renderer and the transcript's glyphs
// produce UTF-8; the console gets it as UTF-16, so each code page 437 glyph
// shows as itself whatever the console's code page and font.
std::unique_ptr<OutputSink> console_sink(std::unique_ptr<ConsoleWriter> writer);

}  // namespace zephlist
