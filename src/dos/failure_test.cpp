/*
 * Pins down the texts of the failure report and the mapping that chooses them. The ordinary host
 * errors are run through a table under several operations, the special case of starting a command
 * is tested apart from it, and the last test compares messages and code locations as literal text.
 * A changed word or digit in the checked strings therefore fails here.
 */
#include "dos/failure.h"

#include <gtest/gtest.h>

#include <utility>
#include <string>

namespace zephlist {
namespace {

TEST(FailureFromHostError, MapsHostErrorsByTheOneTable) {
  // Two pairs of host errors share a kind: both not-found errors, and denied access with a refused
  // link.
  const std::pair<HostError, FailureKind> cases[] = {
      {HostError::not_found, FailureKind::path_not_found},
      {HostError::path_not_found, FailureKind::path_not_found},
      {HostError::bad_name, FailureKind::bad_file_name},
      {HostError::access_denied, FailureKind::path_file_access_error},
      {HostError::link_refused, FailureKind::path_file_access_error},
      {HostError::sharing_violation, FailureKind::permission_denied},
      {HostError::too_many_files, FailureKind::too_many_files},
      {HostError::no_space, FailureKind::disk_full},
      {HostError::not_ready, FailureKind::disk_not_ready},
      {HostError::media_error, FailureKind::disk_media_error},
      {HostError::device_unavailable, FailureKind::device_unavailable},
      {HostError::device_fault, FailureKind::device_fault},
      {HostError::device_io, FailureKind::device_io_error},
      {HostError::closed_output, FailureKind::output_pipe_closed},
      {HostError::out_of_memory, FailureKind::out_of_memory},
      {HostError::other, FailureKind::unprintable_error},
  };
  for (const auto& [error, kind] : cases) {
    // These four operations must not affect the result, so 16 errors give 64 checks.
    // Operation::start is left out because it bypasses the table.
    for (Operation operation : {Operation::open, Operation::read, Operation::write, Operation::close}) {
      EXPECT_EQ(failure_from_host_error(error, operation), kind)
          << "error " << static_cast<int>(error) << " operation " << static_cast<int>(operation);
    }
  }
}

TEST(FailureFromHostError, StartingACommand) {
  EXPECT_EQ(failure_from_host_error(HostError::out_of_memory, Operation::start), FailureKind::out_of_memory);
  // check_command goes through the ordinary table, unlike start; for a shortage of memory both
  // arrive at the same kind.
  EXPECT_EQ(failure_from_host_error(HostError::out_of_memory, Operation::check_command), FailureKind::out_of_memory);
  // The table would give path_not_found here, so this fails if the test for start is dropped or
  // moved after the switch.
  EXPECT_EQ(failure_from_host_error(HostError::not_found, Operation::start), FailureKind::illegal_function_call);
  EXPECT_EQ(failure_from_host_error(HostError::other, Operation::start), FailureKind::illegal_function_call);
}

TEST(FailureReport, MessagesAndCodeLocation) {
  EXPECT_EQ(failure_message(FailureKind::path_file_access_error), "Path/File access error");
  EXPECT_EQ(failure_message(FailureKind::disk_media_error), "Disk-media error");
  EXPECT_EQ(failure_message(FailureKind::device_io_error), "Device I/O error");
  EXPECT_EQ(failure_message(FailureKind::input_past_end_of_file), "Input past end of file");
  EXPECT_EQ(failure_message(FailureKind::output_pipe_closed), "Output pipe closed");
  EXPECT_EQ(failure_message(FailureKind::unprintable_error), "Unprintable error");

  // Small values show the zero padding: 0x30 and 4 become "0030" and "0004".
  EXPECT_EQ(code_location_text({Site::listing, Operation::write}), "0030:0004");
  EXPECT_EQ(code_location_text({Site::command_4, Operation::check_command}), "0054:0008");
  // No named site or operation has these values. They fill all eight digits, showing that the
  // letters are upper case and that neither group is cut short or swapped.
  EXPECT_EQ(code_location_text({static_cast<Site>(0xABCD), static_cast<Operation>(0xEF01)}), "ABCD:EF01");

  // what() gives only the message; the location has to be read through where().
  const Failure failure(FailureKind::disk_full, {Site::activity_log, Operation::write});
  EXPECT_STREQ(failure.what(), "Disk full");
}

}  // namespace
}  // namespace zephlist
