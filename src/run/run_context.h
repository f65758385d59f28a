#pragma once

#include <cstdint>
#include <string>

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

// How a stage left the run: going on, or ended on one of its cancel paths
// (message shown and logged), after which the run sequence ends the run.
enum class [[nodiscard]] Outcome { go_on, run_ended };

}  // namespace zephlist
