#pragma once

#include "platform/platform.h"
#include "run/activity_log.h"
#include "run/run_context.h"

namespace zephlist {

inline constexpr std::size_t paths_record_length = 360;
inline constexpr std::size_t system_record_length = 362;

// Reads syspaths.cfg: sets log_dir, text_dir, work_dir, area_data_dir and the
// log's directory. A missing or empty file: cancel message shown and logged.
Outcome load_paths(Platform& platform, ActivityLog& log, RunContext& context);

// Reads main.cfg: sets system_name and mail_setting. A missing or empty file:
// cancel message shown and logged.
Outcome load_system(Platform& platform, ActivityLog& log, RunContext& context);

}  // namespace zephlist
