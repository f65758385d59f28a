#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host_files.h"
#include "platform/signals.h"

namespace zephlist {

namespace {

// Repeats a call cut short by a signal, unless the signal is one that ends the
// run: then the caller sees EINTR and the run unwinds.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR || pending_signal() != 0) return result;
  }
}

class PosixHostFiles : public HostFiles {
 public:
  int open(const std::string& host_path, int flags, unsigned mode) override {
    // Non-blocking only while opening: a FIFO where a file belongs must not
    // hold the run until some other program opens its other end.
    const int fd = retry_interrupted(
        [&] { return ::open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode)); });
    if (fd < 0) return -errno;
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(fd);
      return -error;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      const int error = errno;
      ::close(fd);
      return -error;
    }
    if (S_ISDIR(status.st_mode)) {
      ::close(fd);
      return -EISDIR;
    }
    return fd;
  }

  std::int64_t read_at(int fd, std::span<unsigned char> buffer, std::int64_t offset) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t got = retry_interrupted([&] {
        return ::pread(fd, buffer.data() + done, buffer.size() - done,
                       static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      });
      if (got < 0) return -errno;
      if (got == 0) break;  // end of file
      done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t write_at(int fd, std::span<const unsigned char> bytes, std::int64_t offset) override {
    if (offset == at_end) {
      // O_APPEND: the kernel finds the end and writes there in one step.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || ((flags & O_APPEND) == 0 && ::fcntl(fd, F_SETFL, flags | O_APPEND) < 0)) return -errno;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = retry_interrupted([&] {
        return offset == at_end ? ::write(fd, bytes.data() + done, bytes.size() - done)
                                : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                           static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      });
      if (put < 0) return -errno;
      if (put == 0) break;  // nothing more fits: a short write
      done += static_cast<std::size_t>(put);
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t length(int fd) override {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return -errno;
    return static_cast<std::int64_t>(status.st_size);
  }

  int close(int fd) override {
    // Not repeated on EINTR: Linux has released the descriptor by then.
    return ::close(fd) == 0 ? 0 : -errno;
  }

  EntryKind entry_kind(const std::string& host_path) override {
    struct stat status {};
    if (::stat(host_path.c_str(), &status) != 0) return EntryKind::none;
    if (S_ISREG(status.st_mode)) return EntryKind::file;
    if (S_ISDIR(status.st_mode)) return EntryKind::directory;
    return EntryKind::other;
  }

  int list_directory(const std::string& host_path, std::vector<std::string>& names) override {
    names.clear();
    const int fd = retry_interrupted(
        [&] { return ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return -errno;
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
      const int error = errno;
      ::close(fd);
      return -error;
    }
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
    if (error != 0) return -error;
    std::sort(names.begin(), names.end());  // char_traits compares as unsigned bytes
    return 0;
  }
};

}  // namespace

HostFiles& host_files() {
  static PosixHostFiles files;
  return files;
}

}  // namespace zephlist
