#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host_error-posix.h"
#include "platform/host_files.h"
#include "platform/signals.h"
#include "platform/unique_fd.h"

namespace zephlist {

namespace {

constexpr mode_t new_file_mode = 0666;  // less the umask

// Repeats a call cut short by a signal, unless the signal is one that ends the
// run: then the caller sees EINTR and the run unwinds.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR || pending_signal() != 0) return result;
  }
}

HostError last_error() { return host_error_from_errno(errno); }

int fd_of(HostHandle file) { return static_cast<int>(file); }

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_existing: return O_RDONLY;
    case OpenMode::create_new: return O_RDONLY | O_CREAT | O_EXCL;
    case OpenMode::create_or_truncate: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::read_write: return O_RDWR | O_CREAT;
  }
  return O_RDONLY;
}

class PosixHostFiles final : public HostFiles {
 public:
  HostResult<HostHandle> open(const std::string& host_path, OpenMode mode, LastLink last_link) override {
    int flags = open_flags(mode) | O_CLOEXEC;
    if (last_link == LastLink::refuse) flags |= O_NOFOLLOW;
    // Non-blocking only while opening: a FIFO where a file belongs must not
    // hold the run until some other program opens its other end.
    UniqueFd fd(retry_interrupted([&] { return ::open(host_path.c_str(), flags | O_NONBLOCK, new_file_mode); }));
    if (!fd.valid()) {
      // A refused link is a file the program may not use, not a missing path.
      if (errno == ELOOP && last_link == LastLink::refuse) return HostError::access_denied;
      return last_error();
    }
    if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) return last_error();
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return last_error();
    if (S_ISDIR(status.st_mode)) return HostError::access_denied;
    return static_cast<HostHandle>(fd.release());
  }

  HostResult<std::size_t> read_at(HostHandle file, std::span<unsigned char> buffer, std::int64_t offset) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t got = retry_interrupted([&] {
        return ::pread(fd_of(file), buffer.data() + done, buffer.size() - done,
                       static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      });
      if (got < 0) return last_error();
      if (got == 0) break;  // end of file
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  HostResult<std::size_t> write_at(HostHandle file, std::span<const unsigned char> bytes,
                                   std::int64_t offset) override {
    return write_all(bytes, [&](std::size_t done) {
      return ::pwrite(fd_of(file), bytes.data() + done, bytes.size() - done,
                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
  }

  HostResult<std::size_t> append(HostHandle file, std::span<const unsigned char> bytes) override {
    // O_APPEND: the kernel finds the end and writes there in one step.
    const int fd = fd_of(file);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_APPEND) == 0 && ::fcntl(fd, F_SETFL, flags | O_APPEND) < 0)) return last_error();
    return write_all(bytes, [&](std::size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); });
  }

  HostResult<std::int64_t> length(HostHandle file) override {
    struct stat status {};
    if (::fstat(fd_of(file), &status) != 0) return last_error();
    return static_cast<std::int64_t>(status.st_size);
  }

  HostError shorten(HostHandle file, std::int64_t length) override {
    return retry_interrupted([&] { return ::ftruncate(fd_of(file), static_cast<off_t>(length)); }) == 0
               ? HostError::none
               : last_error();
  }

  HostError close(HostHandle file) override {
    // Not repeated on EINTR: Linux has released the descriptor by then.
    return ::close(fd_of(file)) == 0 ? HostError::none : last_error();
  }

  HostResult<Status> status(const std::string& host_path) override {
    struct stat status {};
    if (::stat(host_path.c_str(), &status) != 0) {
      if (errno == ENOENT) return Status{};
      return last_error();
    }
    Status result;
    result.kind = S_ISREG(status.st_mode)   ? EntryKind::file
                  : S_ISDIR(status.st_mode) ? EntryKind::directory
                                            : EntryKind::other;
    result.stamp = {nanoseconds(status.st_mtim), nanoseconds(status.st_ctim), static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
    return result;
  }

  HostResult<std::vector<std::string>> list_directory(const std::string& host_path) override {
    UniqueFd fd(retry_interrupted([&] { return ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd.valid()) return last_error();
    DIR* directory = ::fdopendir(fd.get());
    if (directory == nullptr) return last_error();
    fd.release();  // the directory stream owns it now
    std::vector<std::string> names;
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(directory);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    if (error != 0) return host_error_from_errno(error);
    std::sort(names.begin(), names.end());  // char_traits compares as unsigned bytes
    return names;
  }

  HostError remove(const std::string& host_path) override {
    return ::unlink(host_path.c_str()) == 0 ? HostError::none : last_error();
  }

  HostError rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? HostError::none : last_error();
  }

  std::int64_t clock() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
  }

  std::string null_device() const override { return "/dev/null"; }

 private:
  // Repeats a partial write until all is written, the host takes no more (a
  // short write) or it fails.
  template <typename Write>
  static HostResult<std::size_t> write_all(std::span<const unsigned char> bytes, Write write) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = retry_interrupted([&] { return write(done); });
      if (put < 0) return last_error();
      if (put == 0) break;  // nothing more fits: a short write
      done += static_cast<std::size_t>(put);
    }
    return done;
  }
};

}  // namespace

HostFiles& host_files() {
  static PosixHostFiles files;
  return files;
}

std::FILE* open_host_stream(const std::string& host_path) { return std::fopen(host_path.c_str(), "rbe"); }

}  // namespace zephlist
