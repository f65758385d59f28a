#include "dos/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace zephlist {

namespace {

// Enough for the exception and a report line.
constexpr std::size_t reserve_size = 4 * 1024;
void* reserve = nullptr;

void release_reserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);  // the next failure throws
}

}  // namespace

bool hold_memory_reserve() noexcept {
  if (reserve == nullptr) reserve = std::malloc(reserve_size);
  if (reserve == nullptr) return false;
  std::set_new_handler(release_reserve);
  return true;
}

}  // namespace zephlist
