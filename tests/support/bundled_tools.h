#pragma once

#include <string>
#include <vector>

#include "host/files.h"
#include "support/run_fixture.h"

namespace zephlist::testing {

// Does in this process what the bundled interpreter and archiver do with the
// commands a run starts, with their own code: the interpreter's reading of
// its command tail and line and its DEL, the archiver's reading of its
// arguments and its update of the archive, the DOS paths resolved on the
// fixture's drive and every file reached through `host`. Output redirections
// are left out (the run sends them to NUL). For tests whose run must bring the
// archive up to date: install it as the starter's on_run.
class BundledTools {
 public:
  BundledTools(RunFixture& fixture, HostFiles& host) : fixture_(fixture), host_(host) {}
  explicit BundledTools(RunFixture& fixture) : BundledTools(fixture, fixture.disk()) {}
  void operator()(const std::vector<std::string>& call) const;

 private:
  RunFixture& fixture_;
  HostFiles& host_;
};

}  // namespace zephlist::testing
