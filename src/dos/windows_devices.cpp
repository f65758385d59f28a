#include "dos/windows_devices.h"

#include <array>

#include "dos/ascii_case.h"

namespace zephlist {

namespace {

constexpr std::array<std::string_view, 6> named_devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

bool is_port_number(char c) { return (c >= '0' && c <= '9') || c == '\xFD'; }

}  // namespace

bool names_windows_device(std::string_view component) {
  // Windows reads a device name up to its extension, blanks before it left out.
  std::string_view name = component.substr(0, component.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (const std::string_view device : named_devices) {
    if (equal_ignoring_case(name, device)) return true;
  }
  return name.size() == 4 &&
         (equal_ignoring_case(name.substr(0, 3), "COM") || equal_ignoring_case(name.substr(0, 3), "LPT")) &&
         is_port_number(name[3]);
}

}  // namespace zephlist
