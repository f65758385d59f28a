#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zephlist {

// The run's values, filled by the command line and the configuration loader
// and unchanged afterwards.
struct RunContext {
  std::string target_dir;    // command-line directory, upper-cased, plus one backslash
  std::string listing_path;  // target_dir + "QCFILE.DIR"
  std::string phone;         // at most 18 characters
  std::string log_dir;       // from the paths record, each with one backslash appended
  std::string text_dir;
  std::string work_dir;
  std::string area_data_dir;  // no backslash appended
  std::string system_name;
  std::int16_t mail_setting = 0;  // greater than 0 means configured
};

// How a stage left the run: going on, or cancelled with the message that the
// run sequence shows and logs before it ends the run.
struct [[nodiscard]] Outcome {
  std::string_view cancel_message;  // empty: the run goes on

  bool goes_on() const { return cancel_message.empty(); }
};

}  // namespace zephlist
