#include "platform/fatal_report.h"

#include <string>

namespace zephlist {

// The line break first ends whatever line the cursor stands on; at a line's
// start it makes an empty line, so the report always stands on a row of its
// own below the run's output.
void report_failure(Console& console, const Failure& failure) {
  std::string line(failure_message(failure.kind()));
  line += " in module ZEPHLIST at address ";
  line += code_location_text(failure.where());
  console.write_line({});
  console.write_line(line);
  console.wait_for_key_if_interactive();
}

}  // namespace zephlist
