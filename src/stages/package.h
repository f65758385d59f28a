#pragma once

#include <optional>
#include <string>

#include "bbsdata/run_context.h"
#include "dos/platform.h"

namespace zephlist {

// Writes FILE_ID.DIZ, has the archiver put it and the listing into
// QCFILE.ZIP, deletes it again and, when ZIPCOMNT.TXT has content, has the
// archiver set the archive comment from it. The commands' outcome is not
// looked at; the archive is read back instead, and what keeps it from
// holding this run's description and listing (written as `listing` says),
// and the comment when the bundled archiver set it, is the result.
std::optional<std::string> run_package_stage(Platform& platform, const RunContext& context, const Written& listing);

}  // namespace zephlist
