#include "run/activity_log.h"

#include <string>

namespace zephlist {

void ActivityLog::append_line(std::string_view text) {
  // Formed whole first and handed over in one write, so that a run stopped
  // in between cannot leave half a line.
  std::string line = "CH 0 ";
  line += text;
  TextFile file = files_.open_text_append(log_path(), Site::activity_log);
  file.write_line(line);
  file.close();
}

}  // namespace zephlist
