#include "dos/fatal_report.h"

#include <cstdio>
#include <string>

namespace zephlist {

namespace {

constexpr const char* in_module = " in module ZEPHLIST at address ";

std::string report_line(const Failure& failure) {
  std::string line(failure_message(failure.kind()));
  line += in_module;
  line += code_location_text(failure.where());
  return line;
}

}  // namespace

// The line break first ends whatever line the cursor stands on; at a line's
// start it makes an empty line, so the report always stands on a row of its
// own below the run's output.
void report_failure(Console& console, const Failure& failure) {
  console.write_line({});
  console.write_line(report_line(failure));
  console.wait_for_key_if_interactive();
}

void report_failure_to_standard_error(const Failure& failure) {
  // Nothing allocated: the location's text is short enough to stay inside
  // its string object.
  const std::string_view message = failure_message(failure.kind());
  std::fprintf(stderr, "%.*s%s%s\n", static_cast<int>(message.size()), message.data(), in_module,
               code_location_text(failure.where()).c_str());
  std::fflush(stderr);
}

}  // namespace zephlist
