// A normal run with one host operation failing: every file operation in turn
// with every host error class, and every command start. Each
// failure must end the run with its message and status 1, leave the BBS's
// files as they were, the log holding only what was written before it (never
// a part of a line), no listing unless the whole one was in place, and no
// descriptor open. A failure while the archive is read back ends the run
// as a normal one, with status 3.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/ascii_case.h"
#include "dos/host_path.h"
#include "run/run_sequence.h"
#include "support/bundled_tools.h"
#include "support/fault_host_files.h"
#include "support/internals.h"
#include "support/memory_host_files.h"
#include "support/recording_host_files.h"
#include "support/run_fixture.h"

namespace zephlist {
namespace {

using testing::area_record;
using testing::BundledTools;
using testing::FaultHostFiles;
using testing::file_record;
using testing::MemoryHostFiles;
using testing::RecordingHostFiles;
using testing::RunFixture;

constexpr std::string_view command_tail = " c:\\files 555-0199";
constexpr std::string_view log_file = "BBS/LOGS/bbs.log";
constexpr std::string_view closing_log_line = "CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33\r\n";

// Three areas: one with enough files that the listing fills its 512-byte
// buffer more than once, one marked but empty (its data file spelled in lower
// case, so the lookup falls back to the directory listing), one not marked.
// An earlier run's log line, and an archive comment so the fourth command
// runs. The bundled tools, in this process on the disk itself, make the
// archive.
void build_bbs(RunFixture& fixture) {
  fixture.starter.on_run = BundledTools(fixture);
  fixture.write_standard_config();
  fixture.write("BBS/database.cfg", area_record("UTILS", "DOS Utilities", 1) +
                                        area_record("GAMES", "Arcade games", -1) +
                                        area_record("SYSOP", "Sysop only", 0));
  std::string utils;
  for (int i = 0; i < 12; ++i)
    utils += file_record("TOOL" + std::to_string(i) + ".ZIP", 1000 + i, "Utility number " + std::to_string(i));
  utils += file_record("GONE.ZIP", 5000, "Withdrawn by the sysop", 1);
  fixture.write("BBS/DATA/UTILS.DAT", utils);
  fixture.write("BBS/DATA/games.dat", "");
  fixture.write("BBS/DATA/SYSOP.DAT", file_record("SECRET.ZIP", 42, "Not for callers"));
  fixture.write("BBS/TEXT/ZIPCOMNT.TXT", "Harbour Light BBS - files by request\r\n");
  fixture.write(log_file, "CH 0 Closing ZEPHLIST at 03-14-1994 21:07:30\r\n");
}

// The files a run must leave as they were: configuration, area data, the
// archive comment.
std::map<std::string, std::string> bbs_files(const RunFixture& fixture) {
  std::map<std::string, std::string> kept;
  for (const auto& [path, bytes] : fixture.snapshot()) {
    const bool config = path.starts_with("BBS/") && path.ends_with(".cfg") && path.find('/', 4) == std::string::npos;
    if (config || path.starts_with("BBS/DATA/") || path.starts_with("BBS/TEXT/")) kept.emplace(path, bytes);
  }
  return kept;
}

// The report's site for the file a descriptor operation worked on.
std::string site_of(const std::string& host_path) {
  const std::string name = ascii_lower(host_name(host_path, HostSyntax::posix));
  static const std::map<std::string, std::string> sites = {
      {"syspaths.cfg", "0010"}, {"main.cfg", "0011"},    {"bbs.log", "0012"},     {"database.cfg", "0020"},
      {"qcfile.dir", "0030"},   {"file_id.diz", "0040"}, {"zipcomnt.txt", "0041"}};
  if (auto site = sites.find(name); site != sites.end()) return site->second;
  return name.ends_with(".dat") ? "0021" : "?";
}

// Passes every call on, noting before each what the run has left behind so
// far: a failure of that call must leave exactly this.
class Observer : public HostFiles {
 public:
  struct Call {
    std::string name;
    OpenMode mode = OpenMode::read_existing;  // of an open
    std::string path;                         // the file or directory the call is about
    std::string log;                          // bbs.log before the call
    std::size_t transcript_size = 0;
    std::size_t commands_started = 0;
  };
  std::vector<Call> calls;

  explicit Observer(HostFiles& inner) : inner_(inner) {}
  void watch(RunFixture& fixture) { fixture_ = &fixture; }

  HostResult<HostHandle> open(const std::string& host_path, OpenMode mode, LastLink last_link) override {
    note("open", host_path).mode = mode;
    auto opened = inner_.open(host_path, mode, last_link);
    if (opened.ok()) paths_[opened.value()] = host_path;
    return opened;
  }
  HostResult<std::size_t> read_at(HostHandle file, std::span<unsigned char> buffer, std::int64_t offset) override {
    note("read_at", paths_[file]);
    return inner_.read_at(file, buffer, offset);
  }
  HostResult<std::size_t> write_at(HostHandle file, std::span<const unsigned char> bytes,
                                   std::int64_t offset) override {
    note("write_at", paths_[file]);
    return inner_.write_at(file, bytes, offset);
  }
  HostResult<std::size_t> append(HostHandle file, std::span<const unsigned char> bytes) override {
    note("append", paths_[file]);
    return inner_.append(file, bytes);
  }
  HostResult<std::int64_t> length(HostHandle file) override {
    note("length", paths_[file]);
    return inner_.length(file);
  }
  HostError shorten(HostHandle file, std::int64_t length) override {
    note("shorten", paths_[file]);
    return inner_.shorten(file, length);
  }
  HostError close(HostHandle file) override {
    note("close", paths_[file]);
    paths_.erase(file);
    return inner_.close(file);
  }
  HostResult<HostHandle> create_temporary(const std::string& host_path) override {
    note("create_temporary", host_path);
    auto created = inner_.create_temporary(host_path);
    if (created.ok()) paths_[created.value()] = host_path;
    return created;
  }
  HostError put_in_place(HostHandle temporary, const std::string& host_path) override {
    note("put_in_place", host_path);
    return inner_.put_in_place(temporary, host_path);
  }
  HostResult<Status> status(const std::string& host_path) override {
    note("status", host_path);
    return inner_.status(host_path);
  }
  HostResult<Status> handle_status(HostHandle file) override {
    note("handle_status", paths_[file]);
    return inner_.handle_status(file);
  }
  HostResult<std::vector<std::string>> list_directory(const std::string& host_path) override {
    note("list_directory", host_path);
    return inner_.list_directory(host_path);
  }
  HostError remove(const std::string& host_path) override {
    note("remove", host_path);
    return inner_.remove(host_path);
  }
  std::int64_t clock() override { return inner_.clock(); }
  std::int64_t file_size_limit() override { return inner_.file_size_limit(); }
  std::string null_device() const override { return inner_.null_device(); }

 private:
  Call& note(const char* name, const std::string& path) {
    calls.push_back({name, OpenMode::read_existing, path, fixture_->read(log_file), fixture_->transcript().size(),
                     fixture_->starter.started.size()});
    return calls.back();
  }

  HostFiles& inner_;
  RunFixture* fixture_ = nullptr;
  std::map<HostHandle, std::string> paths_;
};

// Every host error class with the message it ends the run with.
struct ErrorClass {
  HostError error;
  const char* name;
  const char* message;
};
constexpr ErrorClass error_classes[] = {
    {HostError::not_found, "not found", "Path not found"},
    {HostError::path_not_found, "path not found", "Path not found"},
    {HostError::bad_name, "bad name", "Bad file name"},
    {HostError::access_denied, "access denied", "Path/File access error"},
    {HostError::link_refused, "link refused", "Path/File access error"},
    {HostError::sharing_violation, "sharing violation", "Permission denied"},
    {HostError::too_many_files, "too many files", "Too many files"},
    {HostError::no_space, "no space", "Disk full"},
    {HostError::not_ready, "not ready", "Disk not ready"},
    {HostError::media_error, "media error", "Disk-media error"},
    {HostError::device_unavailable, "device unavailable", "Device unavailable"},
    {HostError::device_fault, "device fault", "Device fault"},
    {HostError::device_io, "device I/O", "Device I/O error"},
    {HostError::out_of_memory, "out of memory", "Out of memory"},
    {HostError::other, "other", "Unprintable error"},
};
// FaultHostFiles makes an error of none on a write a short write.
constexpr ErrorClass short_write{HostError::none, "short write", "Disk full"};

// The report's operation for each kind of host call: resolving a path and
// opening are one operation.
std::string operation_of(const std::string& call) {
  if (call == "read_at") return "0003";
  if (call == "write_at" || call == "append") return "0004";
  if (call == "close" || call == "put_in_place") return "0005";
  if (call == "length") return "0006";
  return "0001";
}

// The message a failing call must end the run with. A record file that the
// host says is absent is created, and the creation, meeting the file that
// is there after all, is refused as access denied.
std::string expected_message(const Observer::Call& call, const ErrorClass& error) {
  if (call.name == "open" && call.mode == OpenMode::read_existing && error.error == HostError::not_found)
    return "Path/File access error";
  return error.message;
}

struct NormalRun {
  std::string transcript;
  std::string log;
  std::map<std::string, std::string> files;  // every file on the drive afterwards
  std::vector<Observer::Call> calls;
  int listing_in_place = 0;  // the number of the call that puts the listing in place
};

NormalRun normal_run() {
  MemoryHostFiles disk;
  Observer observer(disk);
  FaultHostFiles counting(observer, 0, HostError::none);
  RunFixture fixture(disk, counting);
  observer.watch(fixture);
  build_bbs(fixture);
  EXPECT_EQ(run_to_end(fixture.platform(), command_tail), 0) << fixture.transcript();
  EXPECT_EQ(counting.operation_count(), static_cast<int>(observer.calls.size()));
  EXPECT_EQ(fixture.starter.started.size(), 4u);
  EXPECT_EQ(testing::open_count(fixture.files()), 0u);
  NormalRun normal{fixture.transcript(), fixture.read(log_file), fixture.snapshot(), observer.calls};
  for (std::size_t i = 0; i < normal.calls.size(); ++i) {
    if (normal.calls[i].name == "put_in_place") normal.listing_in_place = static_cast<int>(i + 1);
  }
  EXPECT_GT(normal.listing_in_place, 0);
  return normal;
}

int failures_so_far() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

struct FaultResult {
  bool passed;  // every check held
  int status;
};

// Fails host call number `at` of a normal run with the error, and checks
// what the run left behind.
FaultResult check_fault(const NormalRun& normal, int at, const ErrorClass& error) {
  const int failures_before = failures_so_far();
  const Observer::Call& call = normal.calls[static_cast<std::size_t>(at - 1)];
  SCOPED_TRACE("call " + std::to_string(at) + " " + call.name + " " + call.path + " failing with " + error.name);

  MemoryHostFiles disk;
  RecordingHostFiles recording(disk);
  FaultHostFiles fault(recording, at, error.error);
  RunFixture fixture(disk, fault);
  build_bbs(fixture);
  const auto bbs_before = bbs_files(fixture);
  const int status = run_to_end(fixture.platform(), command_tail);
  EXPECT_TRUE(fault.failed());

  EXPECT_EQ(recording.unclosed(), "");
  EXPECT_EQ(disk.open_handles(), 0u);
  EXPECT_EQ(testing::open_count(fixture.files()), 0u);
  EXPECT_EQ(bbs_files(fixture), bbs_before);

  // The archive's check, after the last command and before the closing
  // line: the run ends as a normal one, but not brought up to date (a
  // failed close of the archive, once read, changes nothing).
  if (call.commands_started == 4 && call.path.starts_with(fixture.host("FILES")) &&
      !call.log.ends_with(closing_log_line)) {
    EXPECT_EQ(status, call.name == "close" ? 0 : 3);
    EXPECT_EQ(fixture.transcript(), normal.transcript);
    EXPECT_EQ(fixture.read(log_file), normal.log);
    EXPECT_EQ(fixture.read("FILES/QCFILE.DIR"), normal.files.at("FILES/QCFILE.DIR"));
    return {failures_so_far() == failures_before, status};
  }
  EXPECT_EQ(status, 1);
  // A directory's status and listing serve the lookup of whatever file is
  // being opened below it.
  std::string site = "\\w\\w\\w\\w";  // four hex digits; a pattern both regex engines of the tests know
  if (call.name != "status" && call.name != "list_directory") site = site_of(call.path);
  const std::string report = "\n" + expected_message(call, error) + " in module ZEPHLIST at address " + site + ":" +
                             operation_of(call.name) + "\n";
  const std::string& transcript = fixture.transcript();
  const std::string before = normal.transcript.substr(0, call.transcript_size);
  EXPECT_EQ(transcript.substr(0, before.size()), before);
  EXPECT_THAT(transcript.substr(std::min(before.size(), transcript.size())), ::testing::MatchesRegex(report));
  EXPECT_EQ(fixture.read(log_file), call.log);
  EXPECT_EQ(fixture.starter.started.size(), call.commands_started);
  if (at <= normal.listing_in_place) {
    EXPECT_EQ(fixture.disk().files_below(fixture.host("FILES")), (std::map<std::string, std::string>{}));
  } else {
    EXPECT_EQ(fixture.read("FILES/QCFILE.DIR"), normal.files.at("FILES/QCFILE.DIR"));
  }
  return {failures_so_far() == failures_before, status};
}

TEST(FaultInjection, EveryFileOperationOfANormalRunFailingWithEveryErrorClass) {
  const NormalRun normal = normal_run();
  ASSERT_FALSE(normal.calls.empty());
  ASSERT_TRUE(normal.log.ends_with(closing_log_line));

  int points = 0;
  int passed = 0;
  std::map<std::string, int> per_call;
  for (int at = 1; at <= static_cast<int>(normal.calls.size()); ++at) {
    const std::string& name = normal.calls[static_cast<std::size_t>(at - 1)].name;
    std::vector<ErrorClass> classes(std::begin(error_classes), std::end(error_classes));
    if (name == "write_at" || name == "append") classes.push_back(short_write);
    for (const ErrorClass& error : classes) {
      ++points;
      ++per_call[name];
      const FaultResult result = check_fault(normal, at, error);
      if (result.passed) ++passed;
    }
  }
  std::string kinds;
  for (const auto& [name, count] : per_call) kinds += " " + name + "=" + std::to_string(count);
  std::cout << "fault injection: " << normal.calls.size() << " host calls, " << points << " fault points," << kinds
            << "; " << passed << " passed\n";
  ::testing::Test::RecordProperty("fault_points", points);
  ::testing::Test::RecordProperty("fault_points_passed", passed);
  EXPECT_EQ(passed, points);
}

TEST(FaultInjection, CommandThatCannotBeStarted) {
  // Where each command starts in a normal run: the transcript so far.
  std::vector<std::size_t> transcript_at;
  std::string normal_transcript;
  std::string normal_log;
  {
    RunFixture fixture;
    build_bbs(fixture);
    fixture.starter.on_run = [&, tools = BundledTools(fixture)](const auto& call) {
      transcript_at.push_back(fixture.transcript().size());
      tools(call);
    };
    ASSERT_EQ(run_to_end(fixture.platform(), command_tail), 0);
    ASSERT_EQ(transcript_at.size(), 4u);
    normal_transcript = fixture.transcript();
    normal_log = fixture.read(log_file);
  }
  // The commands run between the opening and the closing line.
  ASSERT_TRUE(normal_log.ends_with(closing_log_line));
  const std::string log_before_closing = normal_log.substr(0, normal_log.size() - closing_log_line.size());

  const struct {
    HostError error;
    const char* message;
  } cases[] = {{HostError::out_of_memory, "Out of memory"},
               {HostError::not_found, "Illegal function call"},
               {HostError::access_denied, "Illegal function call"}};
  for (std::size_t command = 1; command <= 4; ++command) {
    for (const auto& c : cases) {
      SCOPED_TRACE("command " + std::to_string(command) + ": " + c.message);
      MemoryHostFiles disk;
      RecordingHostFiles recording(disk);
      RunFixture fixture(disk, recording);
      build_bbs(fixture);
      const auto bbs_before = bbs_files(fixture);
      fixture.starter.on_run = [&](const auto&) {
        if (fixture.starter.started.size() == command) fixture.starter.result = c.error;
      };
      EXPECT_EQ(run_to_end(fixture.platform(), command_tail), 1);
      EXPECT_EQ(fixture.transcript(), normal_transcript.substr(0, transcript_at[command - 1]) + "\n" + c.message +
                                          " in module ZEPHLIST at address 005" + std::to_string(command) + ":0007\n");
      EXPECT_EQ(fixture.starter.started.size(), command);
      EXPECT_EQ(fixture.read(log_file), log_before_closing);
      EXPECT_EQ(bbs_files(fixture), bbs_before);
      EXPECT_EQ(testing::open_count(fixture.files()), 0u);
      EXPECT_EQ(recording.unclosed(), "");
    }
  }
}

}  // namespace
}  // namespace zephlist
