#include "host/temporary_names.h"

#include <gtest/gtest.h>

#include <set>

namespace zephlist {
namespace {

// What a run deletes as left behind by a run that died: only names of the
// temporary kind for the very file it replaces.
TEST(TemporaryNames, OnlyATemporaryOfTheSameFileIsTakenForOne) {
  const struct {
    const char* entry;
    bool temporary;
  } cases[] = {
      {".QCFILE.DIR.Ab12Cd", true},
      {".QCFILE.DIR.000000", true},
      {".QCFILE.DIR.zzzzzz", true},
      {".QCFILE.DIR.abc", false},      // too short
      {".QCFILE.DIR.Ab12Cd7", false},  // too long
      {".QCFILE.DIR.", false},
      {".QCFILE.DIR", false},
      {"QCFILE.DIR", false},         // the file itself
      {"QCFILE.DIR.Ab12Cd", false},  // no leading dot
      {"_QCFILE.DIR.Ab12Cd", false},
      {".QCFILE.DIRxAb12Cd", false},  // no dot before the tag
      {".QCFILE.ZIP.Ab12Cd", false},  // another file's
      {".qcfile.dir.Ab12Cd", false},  // another spelling is another file
      {".XQCFILE.DIR.Ab12C", false},
      {"..QCFILE.DIR.Ab12C", false},
      {".QCFILE.DIR.Ab-2Cd", false},  // not letters and digits
      {".QCFILE.DIR.Ab 2Cd", false},
      {".QCFILE.DIR.Ab\x80"
       "2Cd",
       false},
      {".QCFILE.DIR.Ab.2Cd", false},
      {".QCFILE.DIR.Ab12Cd.bak", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_temporary_name(c.entry, "QCFILE.DIR"), c.temporary) << c.entry;
  }
  EXPECT_TRUE(is_temporary_name(".bbs.log.x1Y2z3", "bbs.log"));
  EXPECT_FALSE(is_temporary_name(".QCFILE.DIR.Ab12Cd", "QCFILE.DI"));
  EXPECT_FALSE(is_temporary_name(".QCFILE.DIR.Ab12Cd", ""));
}

TEST(TemporaryNames, ANewNameIsATemporaryOfItsFileAndOfNoOther) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string name = temporary_name("QCFILE.ZIP");
    EXPECT_TRUE(is_temporary_name(name, "QCFILE.ZIP")) << name;
    EXPECT_FALSE(is_temporary_name(name, "QCFILE.DIR")) << name;
    seen.insert(name);
  }
  EXPECT_GT(seen.size(), 90u) << "the tags vary";
}

}  // namespace
}  // namespace zephlist
