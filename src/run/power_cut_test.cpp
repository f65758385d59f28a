// A power cut at every host call of a run that replaces an earlier listing
// and archive, the bundled interpreter's and archiver's calls included: the
// disk comes back with only what was flushed, and must hold at QCFILE.DIR and
// QCFILE.ZIP each the old file or a whole new one. A run on the disk as it
// came back then ends as usual.

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archiver.h"
#include "run/run_sequence.h"
#include "support/bundled_tools.h"
#include "support/fault_host_files.h"
#include "support/memory_host_files.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::area_record;
using testing::BundledTools;
using testing::FaultHostFiles;
using testing::file_record;
using testing::MemoryHostFiles;
using testing::RunFixture;

constexpr std::string_view command_tail = " c:\\files 555-0199";
constexpr std::string_view listing = "FILES/QCFILE.DIR";
constexpr std::string_view archive = "FILES/QCFILE.ZIP";
constexpr std::string_view old_listing = "the listing of an earlier run\r\n";
constexpr std::string_view comment = "Harbour Light BBS - files by request\r\n";

void build_bbs(RunFixture& fixture) {
  fixture.write_standard_config();
  std::string utils;
  for (int i = 0; i < 12; ++i)
    utils += file_record("TOOL" + std::to_string(i) + ".ZIP", 1000 + i, "Utility number " + std::to_string(i));
  fixture.write("BBS/database.cfg", area_record("UTILS", "DOS Utilities", 1));
  fixture.write("BBS/DATA/UTILS.DAT", utils);
  fixture.write("BBS/TEXT/ZIPCOMNT.TXT", comment);
  // An earlier run's listing, and its archive of it.
  fixture.write(listing, old_listing);
  const ArchiveUpdate earlier{{"C:\\FILES\\QCFILE.ZIP", fixture.host(archive)},
                              {{"C:\\FILES\\QCFILE.DIR", fixture.host(listing)}},
                              "an earlier comment",
                              1};
  ASSERT_EQ(update_archive(fixture.disk(), earlier), std::nullopt);
}

TEST(PowerCut, AtEveryHostCallLeavesTheOldOrTheWholeNewListingAndArchive) {
  MemoryHostFiles disk;
  std::vector<MemoryHostFiles> after_cut;
  FaultHostFiles cutting(disk, 0, HostError::none);
  cutting.before_each_call = [&] { after_cut.push_back(disk.after_power_cut()); };
  RunFixture fixture(disk, cutting);
  build_bbs(fixture);
  // Every archive the run had in place, the old one first.
  std::set<std::string> whole_archives = {fixture.read(archive)};
  fixture.starter.on_run = [&, tools = BundledTools(fixture, cutting)](const std::vector<std::string>& arguments) {
    tools(arguments);
    whole_archives.insert(fixture.read(archive));
  };
  ASSERT_EQ(run_to_end(fixture.platform(), command_tail), 0) << fixture.transcript();
  after_cut.push_back(disk.after_power_cut());

  const std::string new_listing = fixture.read(listing);
  ASSERT_NE(new_listing, old_listing);
  ASSERT_EQ(fixture.starter.started.size(), 4u);
  ASSERT_EQ(whole_archives.size(), 4u);  // the old one and one by each archiver command

  std::set<std::string> listings_seen;
  std::set<std::string> archives_seen;
  for (std::size_t at = 0; at < after_cut.size(); ++at) {
    SCOPED_TRACE("power cut before host call " + std::to_string(at + 1) + " of " + std::to_string(after_cut.size()));
    MemoryHostFiles& back = after_cut[at];
    RunFixture again(back, back);
    const std::string listing_left = again.read(listing);
    const std::string archive_left = again.read(archive);
    EXPECT_TRUE(listing_left == old_listing || listing_left == new_listing) << listing_left;
    EXPECT_TRUE(whole_archives.contains(archive_left)) << archive_left;
    listings_seen.insert(listing_left);
    archives_seen.insert(archive_left);

    again.starter.on_run = BundledTools(again, back);
    EXPECT_EQ(run_to_end(again.platform(), command_tail), 0) << again.transcript();
    EXPECT_EQ(again.read(listing), new_listing);
    EXPECT_EQ(back.files_below(again.host("FILES")).size(), 2u);  // no temporary left
  }
  std::cout << "power cut: " << after_cut.size() - 1 << " host calls, " << after_cut.size() << " cuts\n";
  // The cuts came before, between and after the replacements.
  EXPECT_EQ(listings_seen.size(), 2u);
  EXPECT_EQ(archives_seen, whole_archives);
}

}  // namespace
}  // namespace zephlist
