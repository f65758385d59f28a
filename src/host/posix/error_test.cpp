/*
 * Checks how failed calls become the failures a user is told of. An errno value first becomes a
 * HostError, and failure_from_host_error then combines that with the operation to give a
 * FailureKind. The tests run both steps together, so a change in either one shows here, and they
 * check the HostError alone where success and failure must stay apart.
 */
#include "host/posix/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "dos/failure.h"

namespace zephlist {
namespace {

// Each errno through the POSIX mapping and the one failure table.
TEST(HostErrorFromErrno, ReachesTheFailureMessages) {
  const struct {
    int error_number;
    FailureKind kind;
  } cases[] = {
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
      {EPIPE, FailureKind::output_pipe_closed},
      {ENOMEM, FailureKind::out_of_memory},
      {EINVAL, FailureKind::unprintable_error},
      {EBADF, FailureKind::unprintable_error},
      {EINTR, FailureKind::unprintable_error},
  };
  for (const auto& c : cases) {
    // Each errno must give the same kind for these four operations. Operation::start is left out
    // because it differs: ENOENT gives path_not_found here but illegal_function_call there.
    for (Operation operation : {Operation::open, Operation::read, Operation::write, Operation::close}) {
      EXPECT_EQ(failure_from_host_error(host_error_from_errno(c.error_number), operation), c.kind)
          << "errno " << c.error_number << " operation " << static_cast<int>(operation);
    }
  }
  EXPECT_EQ(host_error_from_errno(0), HostError::none);
}

TEST(HostErrorFromErrno, AFailedCallIsNeverASuccess) {
  // The plain mapping turns 0 into none, which a caller would take for success. After a failed
  // call that left errno at 0, last_host_error has to give other instead.
  errno = 0;
  EXPECT_EQ(last_host_error(), HostError::other);
  errno = ENOSPC;
  EXPECT_EQ(last_host_error(), HostError::no_space);
}

// When a command is started, a missing or unrunnable program is an illegal function call, while
// lack of memory keeps the kind it has for the other operations.
TEST(HostErrorFromErrno, StartingACommand) {
  EXPECT_EQ(failure_from_host_error(host_error_from_errno(ENOMEM), Operation::start), FailureKind::out_of_memory);
  EXPECT_EQ(failure_from_host_error(host_error_from_errno(ENOENT), Operation::start),
            FailureKind::illegal_function_call);
  EXPECT_EQ(failure_from_host_error(host_error_from_errno(ENOEXEC), Operation::start),
            FailureKind::illegal_function_call);
}

}  // namespace
}  // namespace zephlist
