#pragma once

#include "bbsdata/run_context.h"
#include "dos/platform.h"

namespace zephlist {

// Writes FILE_ID.DIZ, has the archiver put it and the listing into
// QCFILE.ZIP, deletes it again and, when ZIPCOMNT.TXT has content, has the
// archiver set the archive comment from it. The commands' outcome is never
// looked at.
void run_package_stage(Platform& platform, const RunContext& context);

}  // namespace zephlist
