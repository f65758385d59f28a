#pragma once

#include <string_view>

namespace zephlist {

// Whether Windows takes a DOS path component (code page 437) for a device
// in any folder: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM² and LPT²
// (0xFD; code page 437 has no other superscript digit), CONIN$ and CONOUT$,
// in any letter case, with any extension and with blanks before it.
bool names_windows_device(std::string_view component);

}  // namespace zephlist
