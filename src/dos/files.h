#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "dos/drives.h"
#include "dos/failure.h"
#include "dos/path_resolver.h"
#include "host/files.h"

namespace zephlist {

class Files;
namespace testing {
struct Inspect;
}  // namespace testing

// What a text file has been given: its bytes' count and CRC-32.
struct Written {
  std::int64_t size = 0;
  std::uint32_t crc32 = 0;
  bool operator==(const Written&) const = default;
};

namespace detail {
// One open file as the registry knows it. Handles point at it; the registry
// owns it so that the end of the run can write out and close every file.
struct OpenFile {
  HostHandle handle{};
  Site site{};
  bool buffered = false;      // text output and text append
  std::int64_t position = 0;  // where the buffer's first byte goes
  bool at_end = false;        // text append with no end mark to overwrite: at the end as it is then
  // Text append: what the file was before this opening first wrote to it
  // (its length, and where writing started), so a failed write can put it
  // back and a line is whole or absent.
  bool whole_or_absent = false;
  std::optional<std::int64_t> length_before;
  std::int64_t position_before = 0;
  // A temporary file that replaces this host path when closed explicitly;
  // empty for every other file.
  std::string replaces;
  // What was written out so far: its CRC-32 (the count is position).
  std::uint32_t crc = 0;
  unsigned char buffer[512];
  std::size_t buffered_bytes = 0;
  // The handle's pointer to this file, cleared when the registry closes it,
  // so a handle outliving close_all knows it is closed.
  OpenFile** owner = nullptr;
};

// What both kinds of handle share: a move-only pointer into the registry
// that closes its file (writing out what is buffered) when it is dropped
// while still open.
class FileHandle {
 public:
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();  // closes quietly if still open

  // Writes out what is buffered and closes the file; a replacement is put
  // in place. Dropped while open, a replacement is discarded.
  void close();

 protected:
  friend struct testing::Inspect;
  FileHandle() = default;
  FileHandle(Files* files, OpenFile* file) : files_(files), file_(file) { file_->owner = &file_; }
  Files* files_ = nullptr;
  OpenFile* file_ = nullptr;
};
}  // namespace detail

// How far back from a text append file's end its end-of-file mark is looked for.
inline constexpr std::int64_t append_mark_window = 128;

// Where writing starts in a text append file of `length` bytes, given its
// last bytes `tail`, read from max(0, length - 128) (fewer when the file
// shrank meanwhile): over the first end-of-file mark (0x1A) in them when only
// marks follow it, else at the end. The result lies between
// max(0, length - 128) and length, and only marks stand between it and the
// end, so appending overwrites nothing else.
std::int64_t append_position(std::span<const unsigned char> tail, std::int64_t length);

// A file opened read-only in the shared mode (the way record files are opened).
class ReadFile : public detail::FileHandle {
 public:
  ReadFile() = default;

  // The file's current length in bytes.
  std::int64_t length();
  // Reads at offset into buffer; returns the bytes read (fewer at the end).
  std::size_t read_at(std::int64_t offset, std::span<unsigned char> buffer);

 private:
  friend class Files;
  ReadFile(Files* files, detail::OpenFile* file) : FileHandle(files, file) {}
};

// A text file written through a 512-byte buffer: text output or text append.
class TextFile : public detail::FileHandle {
 public:
  TextFile() = default;

  void write(std::string_view text);
  // The text, then CR LF.
  void write_line(std::string_view text);
  // The file's length in bytes, including what is still buffered.
  std::int64_t length();
  // What a text output or replacement file holds so far, buffered bytes
  // included.
  Written written() const;

 private:
  friend class Files;
  TextFile(Files* files, detail::OpenFile* file) : FileHandle(files, file) {}
};

// The DOS file layer: resolves DOS paths on the mapped drives and opens files
// in the program's three ways. It is also the registry of open files, so the
// end of the run can write out and close whatever is still open.
class Files {
 public:
  Files(HostFiles& host, Drives drives);
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  ~Files();  // closes quietly whatever is still open

  // Read only, denying nothing; an absent file in an existing directory is
  // created empty first, and stays.
  ReadFile open_record_file(std::string_view dos_path, Site site);
  // Write only; an existing file is removed and made anew, so another name
  // of it keeps its bytes. A link as the file itself is refused.
  TextFile open_text_output(std::string_view dos_path, Site site);
  // Write only, into a temporary file that replaces the file as a whole when
  // closed: readers see the old file or the complete new one, and a run that
  // fails or is stopped before that leaves the old file as it was (or none).
  // A file there that could not be opened for writing, a link included, is
  // refused here.
  TextFile open_text_replacement(std::string_view dos_path, Site site);
  // Read and write, denying nothing; created empty when absent. Writing
  // starts over the run of end-of-file marks (0x1A) that ends the file, from
  // its first mark within the last 128 bytes, else at the end; text another
  // program appended after a mark is never overwritten. What one opening
  // writes is whole or absent: a write that the host's file-size limit
  // would cut short is not begun, a write that fails puts the file back as
  // it was before the first, as long as the file still ends with what it
  // wrote; and a file given up while a run unwinds takes back what it wrote
  // and drops what is buffered. A link as the file itself is refused unless
  // last_link says to follow it to an existing file.
  TextFile open_text_append(std::string_view dos_path, Site site, LastLink last_link = LastLink::refuse);

  // Writes out every buffer and closes every open file. Throws the first
  // failure after closing all of them.
  void close_all();
  // The same, for a run that already ends on a failure: later ones are dropped.
  void close_all_quietly() noexcept;

  // The host path a DOS path leads to, or the failure finding it gives.
  std::variant<HostPath, FailureKind> resolve(std::string_view dos_path) { return resolver_.resolve(dos_path); }
  // The host's files, for reading what a command left.
  HostFiles& host() { return host_; }

 private:
  friend struct testing::Inspect;
  friend class detail::FileHandle;
  friend class ReadFile;
  friend class TextFile;
  HostPath locate(std::string_view dos_path, Site site);
  detail::OpenFile* add(HostHandle handle, Site site, bool buffered);
  void flush(detail::OpenFile& file);
  void close(detail::OpenFile* file, bool put_in_place = false);
  void restore(detail::OpenFile& file, std::span<const unsigned char> attempted) noexcept;
  void close_quietly(detail::OpenFile* file) noexcept;

  HostFiles& host_;
  PathResolver resolver_;
  std::list<detail::OpenFile> open_;
};

}  // namespace zephlist
