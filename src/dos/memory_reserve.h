#pragma once

namespace zephlist {

// Holds back a little memory from the program's start and gives it up at the
// first allocation that fails, so that the failure can still be thrown as
// std::bad_alloc and reported: without it, an exception that cannot be
// allocated ends the program in an abort. False when not even the reserve
// could be had; the program then reports the lack of memory at once.
bool hold_memory_reserve() noexcept;

}  // namespace zephlist
