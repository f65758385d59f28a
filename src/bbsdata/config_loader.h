#pragma once

#include "bbsdata/run_context.h"
#include "dos/files.h"

namespace zephlist {

inline constexpr std::size_t paths_record_length = 360;
inline constexpr std::size_t system_record_length = 362;

// Reads syspaths.cfg: sets log_dir, text_dir, work_dir and area_data_dir. A
// missing or empty file cancels the run.
Outcome load_paths(Files& files, RunContext& context);

// Reads main.cfg: sets system_name and mail_setting. A missing or empty file
// cancels the run.
Outcome load_system(Files& files, RunContext& context);

}  // namespace zephlist
