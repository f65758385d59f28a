/*
 * Pins down the error table, the messages and the location format of the failure code. The table
 * test goes through the file operations, which share one mapping, and a separate test covers
 * starting a program, where the mapping differs. A change to a mapping or to a checked message
 * must be made here too.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace zephlist {
namespace {

// One row of the table: a host error number and the kind expected for it under every operation the
// test tries.
struct ErrnoCase {
  int error_number;
  FailureKind kind;
};

TEST(FailureFromErrno, MapsHostErrorsByTheOneTable) {
  // The last four rows are errors without a kind of their own; ENOMEM is among them because it
  // becomes out_of_memory only when a program is started.
  const ErrnoCase cases[] = {
      {ENOENT, FailureKind::path_not_found},
      {ENOTDIR, FailureKind::path_not_found},
      {ELOOP, FailureKind::path_not_found},
      {ENAMETOOLONG, FailureKind::bad_file_name},
      {EACCES, FailureKind::path_file_access_error},
      {EPERM, FailureKind::path_file_access_error},
      {EISDIR, FailureKind::path_file_access_error},
      {EEXIST, FailureKind::path_file_access_error},
      {EROFS, FailureKind::permission_denied},
      {ETXTBSY, FailureKind::permission_denied},
      {EBUSY, FailureKind::permission_denied},
      {EAGAIN, FailureKind::permission_denied},
      {EWOULDBLOCK, FailureKind::permission_denied},
      {EMFILE, FailureKind::too_many_files},
      {ENFILE, FailureKind::too_many_files},
      {ENOSPC, FailureKind::disk_full},
      {EDQUOT, FailureKind::disk_full},
      {EFBIG, FailureKind::disk_full},
      {EIO, FailureKind::device_io_error},
      {ENXIO, FailureKind::device_unavailable},
      {ENODEV, FailureKind::device_unavailable},
      {ENOMEM, FailureKind::unprintable_error},
      {EINVAL, FailureKind::unprintable_error},
      {EBADF, FailureKind::unprintable_error},
      {EINTR, FailureKind::unprintable_error},
  };
  for (const ErrnoCase& c : cases) {
    // Each error is tried with four operations, so a special case added for one of them would fail
    // here. Operation::start is left out since it has its own rules.
    for (Operation operation : {Operation::open, Operation::read, Operation::write, Operation::close}) {
      EXPECT_EQ(failure_from_errno(c.error_number, operation), c.kind)
          << "errno " << c.error_number << " operation " << static_cast<int>(operation);
    }
  }
}

TEST(FailureFromErrno, StartingACommand) {
  EXPECT_EQ(failure_from_errno(ENOMEM, Operation::start), FailureKind::out_of_memory);
  // Checking a command is not starting it, so the same error number falls back to the general
  // table.
  EXPECT_EQ(failure_from_errno(ENOMEM, Operation::check_command), FailureKind::unprintable_error);
  EXPECT_EQ(failure_from_errno(ENOENT, Operation::start), FailureKind::illegal_function_call);
  EXPECT_EQ(failure_from_errno(ENOEXEC, Operation::start), FailureKind::illegal_function_call);
}

TEST(FailureReport, MessagesAndCodeLocation) {
  EXPECT_EQ(failure_message(FailureKind::path_file_access_error), "Path/File access error");
  EXPECT_EQ(failure_message(FailureKind::disk_media_error), "Disk-media error");
  EXPECT_EQ(failure_message(FailureKind::device_io_error), "Device I/O error");
  EXPECT_EQ(failure_message(FailureKind::input_past_end_of_file), "Input past end of file");
  EXPECT_EQ(failure_message(FailureKind::unprintable_error), "Unprintable error");

  EXPECT_EQ(code_location_text({Site::listing, Operation::write}), "0030:0004");
  EXPECT_EQ(code_location_text({Site::command_4, Operation::check_command}), "0054:0008");
  // The casts make values with letters in all four digits, which checks for capital hexadecimal
  // and that neither half is cut or swapped.
  EXPECT_EQ(code_location_text({static_cast<Site>(0xABCD), static_cast<Operation>(0xEF01)}), "ABCD:EF01");

  const Failure failure(FailureKind::disk_full, {Site::activity_log, Operation::write});
  // what() gives the message alone, without the location, which a report has to add itself.
  EXPECT_STREQ(failure.what(), "Disk full");
}

}  // namespace
}  // namespace zephlist
