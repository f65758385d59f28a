// Placeholder until the Windows standard-streams body lands.
#include "platform/standard_streams.h"

namespace zephlist {

void open_missing_standard_streams() {}

}  // namespace zephlist
