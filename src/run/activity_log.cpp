#include "run/activity_log.h"

namespace zephlist {

void ActivityLog::append_line(std::string_view text) {
  TextFile file = files_.open_text_append(log_path(), Site::activity_log);
  file.write("CH 0 ");
  file.write_line(text);
  file.close();
}

}  // namespace zephlist
