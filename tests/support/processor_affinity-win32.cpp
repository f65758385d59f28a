/*
 * Narrows the process's affinity mask to its lowest set bit, 0b1100 to 0b0100, and restores the
 * saved mask on destruction.
 */
#include <windows.h>

#include "support/processor_affinity.h"

namespace zephlist::testing {

OneProcessor::OneProcessor() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return;
  saved_[0] = process;
  ::SetProcessAffinityMask(::GetCurrentProcess(), process & (~process + 1));  // its lowest processor
}

OneProcessor::~OneProcessor() {
  // Zero means the constructor changed nothing.
  if (saved_[0] != 0) ::SetProcessAffinityMask(::GetCurrentProcess(), static_cast<DWORD_PTR>(saved_[0]));
}

}  // namespace zephlist::testing
