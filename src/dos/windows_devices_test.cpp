/*
 * Checks names_windows_device from both sides: device names in varied spellings must match, near
 * misses must not.
 */
#include "dos/windows_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephlist {
namespace {

TEST(WindowsDevices, EveryFormWindowsTakesForADevice) {
  std::vector<std::string> devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM\xFD", "LPT\xFD"};
  for (char digit = '0'; digit <= '9'; ++digit) {
    devices.push_back(std::string("COM") + digit);
    devices.push_back(std::string("LPT") + digit);
  }
  for (const std::string& device : devices) {
    // "CON  .TXT.BAK" is cut at its first dot to "CON  ", then loses the trailing blanks and
    // matches as "CON".
    for (const std::string& form : {device, device + ".DAT", device + "  .TXT.BAK", device + ".", device + " "}) {
      EXPECT_TRUE(names_windows_device(form)) << form;
    }
  }
  for (const char* form : {"con", "Aux.dat", "cOm9", "conin$.x", "lpt\xFD"})
    EXPECT_TRUE(names_windows_device(form)) << form;
}

TEST(WindowsDevices, OtherNamesAreFiles) {
  // Only trailing blanks are dropped, so " CON" stays a file; "COM10" fails the four-character
  // length, and "PR.N" is cut to "PR".
  for (const char* name : {"CONS", "CONSOLE.DAT", " CON", "COM", "COM10", "LPT", "LPTA", "COM\xFC", "CONIN", "CONIN$$",
                           "XCON.DAT", "NULL", "PR.N", "AUX_.DAT", ""}) {
    EXPECT_FALSE(names_windows_device(name)) << name;
  }
}

}  // namespace
}  // namespace zephlist
