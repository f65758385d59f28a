#pragma once

#include <string>

#include "dos/failure.h"

namespace zephlist::testing {

// Runs the call and describes the Failure it throws as "<message> at
// SSSS:OOOO", the way the report shows it; "no failure" when it throws none.
template <typename Call>
std::string failure_of(Call call) {
  try {
    call();
  } catch (const Failure& failure) {
    return std::string(failure_message(failure.kind())) + " at " + code_location_text(failure.where());
  }
  return "no failure";
}

}  // namespace zephlist::testing
