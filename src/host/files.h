#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/error.h"

namespace zephlist {

// An open file of the host (a descriptor, a handle); only its body knows what
// the number means.
enum class HostHandle : std::intptr_t {};

// How a file is opened. Every mode shares the file with other programs for
// reading and writing, as the BBS's own programs expect.
enum class OpenMode : std::uint8_t {
  read_existing,  // read only; not_found when absent
  create_new,     // read only, created empty; access_denied when anything, a link included, is there
  create_anew,    // write only; a new empty file, made anew: a file there is removed first, never emptied
  read_write,     // read and write; created empty when absent
};

// Whether a link (a symbolic link, a reparse point) in the last component is
// followed or refused as link_refused. A followed link leads only to a file
// that exists: no file is ever created through one, so a dangling link is
// refused all the same. Links among the directories are always followed.
enum class LastLink : std::uint8_t { follow, refuse };

// The host's file system in the terms the DOS file layer needs. This is the
// one seam to the host's files: tests put an in-memory file system, a fault
// injector or a recorder here.
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // A directory is refused with access_denied in every mode, anything else
  // that is no regular file (a FIFO, a device; the null device aside) with
  // device_unavailable: an open never waits on another program. A file
  // opened read_write with links refused that has more than one name is
  // refused as link_refused, as writing would reach its other names; a file
  // made anew is a new file whatever names the old one had. Handles are not
  // inherited by commands.
  virtual HostResult<HostHandle> open(const std::string& host_path, OpenMode mode, LastLink last_link) = 0;
  // Reads up to buffer.size() bytes at offset; fewer only at the end of file.
  virtual HostResult<std::size_t> read_at(HostHandle file, std::span<unsigned char> buffer, std::int64_t offset) = 0;
  // Writes the bytes at offset; a result smaller than the size is a short
  // write (the disk is full).
  virtual HostResult<std::size_t> write_at(HostHandle file, std::span<const unsigned char> bytes,
                                           std::int64_t offset) = 0;
  // Writes the bytes at the file's end as it is at that moment, in one step,
  // so text that another program appends meanwhile is neither overwritten
  // nor lost.
  virtual HostResult<std::size_t> append(HostHandle file, std::span<const unsigned char> bytes) = 0;
  // The file's current length in bytes.
  virtual HostResult<std::int64_t> length(HostHandle file) = 0;
  // Cuts the file back to length bytes.
  virtual HostError shorten(HostHandle file, std::int64_t length) = 0;
  // The handle is released even when closing reports an error. A temporary
  // file that was not put in place is gone with it.
  virtual HostError close(HostHandle file) = 0;

  // A new empty file, open for reading and writing, that is to replace the
  // file at host_path as a whole: it lies in the same directory but no reader
  // finds it under that name until it is put in place. Unnamed where the host allows it,
  // else under a name that a later call for the same path recognises as left
  // behind by a run that died and removes. An existing file at host_path
  // that could not be opened for writing (read only, a directory, a link)
  // is refused here with the error that opening would give, before anything
  // is created; its permissions, and its owner where the host allows, pass
  // to the new file.
  virtual HostResult<HostHandle> create_temporary(const std::string& host_path) = 0;
  // Gives the temporary file the name host_path in one step, replacing what
  // had that name: a reader sees the old file or the whole new one. Its data
  // is flushed to the disk before, its new name after (by the time the
  // handle is closed), so that a power cut too leaves the old file or the
  // whole new one. The handle stays open until closed.
  virtual HostError put_in_place(HostHandle temporary, const std::string& host_path) = 0;

  enum class EntryKind { none, file, directory, other };
  // What tells one state of an entry from another: it differs after the
  // entry is replaced or, for a directory, after a name in it is added,
  // removed or renamed, unless the host's clock has not moved on since.
  struct Stamp {
    std::int64_t modified = 0;  // ns since 1970
    std::int64_t changed = 0;   // ns since 1970; the last change of any kind, which no program can set
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Status {
    EntryKind kind = EntryKind::none;
    Stamp stamp;
    std::uint64_t links = 0;  // the names the entry has (hard links)
  };
  // What stands at a host path (following links): kind none when nothing
  // does; an error when the host cannot tell (a failing device, no access).
  virtual HostResult<Status> status(const std::string& host_path) = 0;
  // What the open file is, asked of the handle itself and not of a name
  // that may stand for another file by now.
  virtual HostResult<Status> handle_status(HostHandle file) = 0;
  // The names in a directory, "." and ".." left out, in byte order.
  virtual HostResult<std::vector<std::string>> list_directory(const std::string& host_path) = 0;
  virtual HostError remove(const std::string& host_path) = 0;

  // The host's time on the clock that stamps changes, in ns since 1970.
  virtual std::int64_t clock() = 0;

  // The length past which this program may not write a file (a file-size
  // limit): a write reaching beyond it falls short, or fails once nothing
  // fits. The largest std::int64_t where the host sets none.
  virtual std::int64_t file_size_limit() = 0;

  // The host path of the null device, which reads as empty and takes
  // everything written to it.
  virtual std::string null_device() const = 0;
};

// One open host file, closed when dropped; or none.
class OpenHostFile {
 public:
  OpenHostFile() = default;
  OpenHostFile(HostFiles& files, HostHandle handle) : files_(&files), handle_(handle) {}
  OpenHostFile(OpenHostFile&& other) noexcept : files_(std::exchange(other.files_, nullptr)), handle_(other.handle_) {}
  OpenHostFile& operator=(OpenHostFile&&) = delete;
  ~OpenHostFile() { close(); }
  HostHandle get() const { return handle_; }
  bool is_open() const { return files_ != nullptr; }
  // Closes it now, once; the host's error when closing fails.
  HostError close() {
    HostFiles* files = std::exchange(files_, nullptr);
    return files == nullptr ? HostError::none : files->close(handle_);
  }

 private:
  HostFiles* files_ = nullptr;
  HostHandle handle_{};
};

// The real host's files.
HostFiles& host_files();

// Below these folders (the drives' folders: the BBS's folders and files), the
// real host's files follow a symbolic link only when link_may_be_followed
// (host/link_rule.h) says so, in every component; any other is link_refused
// and nothing it names is read. The folders themselves and the paths that lead to them are
// the sysop's and resolve as the host resolves them. Windows, which refuses
// links and reparse points where a file belongs on its own, keeps its rules.
void guard_links_below_folders(std::vector<std::string> folders);

// The bytes of one of the program's own settings files, read without waiting
// and at most `limit` of them; nullopt with the reason, in the host's words,
// when it cannot be opened or read, is no regular file (the null device
// aside) or is larger.
std::optional<std::string> read_settings_file(const std::string& host_path, std::size_t limit, std::string& reason);

}  // namespace zephlist
