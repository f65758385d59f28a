#include "host/win32/error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "dos/failure.h"

namespace zephlist {
namespace {

// Each Win32 error code through the Windows mapping and the one failure table.
TEST(HostErrorFromWin32, ReachesTheFailureMessages) {
  const struct {
    DWORD error_code;
    FailureKind kind;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, FailureKind::path_not_found},
      {ERROR_PATH_NOT_FOUND, FailureKind::path_not_found},
      {ERROR_INVALID_DRIVE, FailureKind::path_not_found},
      {ERROR_DIRECTORY, FailureKind::path_not_found},
      {ERROR_BAD_NETPATH, FailureKind::path_not_found},
      {ERROR_INVALID_NAME, FailureKind::bad_file_name},
      {ERROR_FILENAME_EXCED_RANGE, FailureKind::bad_file_name},
      {ERROR_ACCESS_DENIED, FailureKind::path_file_access_error},
      {ERROR_FILE_EXISTS, FailureKind::path_file_access_error},
      {ERROR_ALREADY_EXISTS, FailureKind::path_file_access_error},
      {ERROR_SHARING_VIOLATION, FailureKind::permission_denied},
      {ERROR_LOCK_VIOLATION, FailureKind::permission_denied},
      {ERROR_WRITE_PROTECT, FailureKind::permission_denied},
      {ERROR_TOO_MANY_OPEN_FILES, FailureKind::too_many_files},
      {ERROR_DISK_FULL, FailureKind::disk_full},
      {ERROR_HANDLE_DISK_FULL, FailureKind::disk_full},
      {ERROR_NOT_READY, FailureKind::disk_not_ready},
      {ERROR_CRC, FailureKind::disk_media_error},
      {ERROR_SECTOR_NOT_FOUND, FailureKind::disk_media_error},
      {ERROR_DEV_NOT_EXIST, FailureKind::device_unavailable},
      {ERROR_BAD_UNIT, FailureKind::device_unavailable},
      {ERROR_GEN_FAILURE, FailureKind::device_fault},
      {ERROR_WRITE_FAULT, FailureKind::device_fault},
      {ERROR_READ_FAULT, FailureKind::device_fault},
      {ERROR_IO_DEVICE, FailureKind::device_io_error},
      {ERROR_BROKEN_PIPE, FailureKind::output_pipe_closed},
      {ERROR_NO_DATA, FailureKind::output_pipe_closed},
      {ERROR_NOT_ENOUGH_MEMORY, FailureKind::out_of_memory},
      {ERROR_OUTOFMEMORY, FailureKind::out_of_memory},
      {ERROR_INVALID_HANDLE, FailureKind::unprintable_error},
      {ERROR_INVALID_PARAMETER, FailureKind::unprintable_error},
  };
  for (const auto& c : cases) {
    for (Operation operation : {Operation::open, Operation::read, Operation::write, Operation::close}) {
      EXPECT_EQ(failure_from_host_error(host_error_from_win32(c.error_code), operation), c.kind)
          << "error " << c.error_code << " operation " << static_cast<int>(operation);
    }
  }
  EXPECT_EQ(host_error_from_win32(ERROR_SUCCESS), HostError::none);
}

TEST(HostErrorFromWin32, AFailedCallIsNeverASuccess) {
  ::SetLastError(ERROR_SUCCESS);
  // The mapping by itself gives none for this code; last_host_error must give other, so that a
  // caller returning it still reports a failure.
  EXPECT_EQ(last_host_error(), HostError::other);
  ::SetLastError(ERROR_DISK_FULL);
  EXPECT_EQ(last_host_error(), HostError::no_space);
}

TEST(HostErrorFromWin32, StartingACommand) {
  // The table expects unprintable_error for this code when a file is opened, read, written or
  // closed.
  EXPECT_EQ(failure_from_host_error(host_error_from_win32(ERROR_NOT_ENOUGH_MEMORY), Operation::start),
            FailureKind::out_of_memory);
  EXPECT_EQ(failure_from_host_error(host_error_from_win32(ERROR_FILE_NOT_FOUND), Operation::start),
            FailureKind::illegal_function_call);
  // This code has no case of its own, so it goes through HostError::other and still ends in the
  // same kind as a missing program.
  EXPECT_EQ(failure_from_host_error(host_error_from_win32(ERROR_BAD_EXE_FORMAT), Operation::start),
            FailureKind::illegal_function_call);
}

}  // namespace
}  // namespace zephlist
