#include "dos/files.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include <zlib.h>

#include "dos/dos_path.h"
#include "host/signals.h"

// Every operation but closing first looks for a signal that stops the run
// (host/signals.h names them), so a run being stopped unwinds at its next
// file operation; closing is what the unwinding itself does.

namespace zephlist {

namespace {

constexpr unsigned char end_mark = 0x1A;

[[noreturn]] void fail(FailureKind kind, Site site, Operation operation) {
  check_interrupt();  // a call cut short by a stopping signal ends the run as such
  throw Failure(kind, {site, operation});
}

// Where the next write of a text append file goes: at the end as this
// opening left it, or over the end marks.
std::int64_t next_write_start(const detail::OpenFile& file) {
  return file.at_end ? *file.length_before + (file.position - file.position_before) : file.position;
}

[[noreturn]] void fail(HostError error, Site site, Operation operation) {
  fail(failure_from_host_error(error, operation), site, operation);
}

// The value of a host call, or the run's failure at site.
template <typename T>
T checked(HostResult<T> result, Site site, Operation operation) {
  if (!result.ok()) fail(result.error(), site, operation);
  return std::move(result.value());
}

}  // namespace

std::int64_t append_position(std::span<const unsigned char> tail, std::int64_t length) {
  // Over the run of marks that ends the file, from its first mark within the
  // window; a mark with text after it is left alone, as that text is another
  // program's, appended later.
  std::size_t run = tail.size();
  while (run > 0 && tail[run - 1] == end_mark) --run;
  if (run == tail.size()) return length;
  return std::max<std::int64_t>(0, length - append_mark_window) + static_cast<std::int64_t>(run);
}

namespace detail {

FileHandle::FileHandle(FileHandle&& other) noexcept
    : files_(other.files_), file_(std::exchange(other.file_, nullptr)) {
  if (file_ != nullptr) file_->owner = &file_;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) files_->close_quietly(file_);
    files_ = other.files_;
    file_ = std::exchange(other.file_, nullptr);
    if (file_ != nullptr) file_->owner = &file_;
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (file_ != nullptr) files_->close_quietly(file_);
}

void FileHandle::close() {
  if (file_ != nullptr) files_->close(file_, true);
}

}  // namespace detail

std::int64_t ReadFile::length() {
  check_interrupt();
  return checked(files_->host_.length(file_->handle), file_->site, Operation::length);
}

std::size_t ReadFile::read_at(std::int64_t offset, std::span<unsigned char> buffer) {
  check_interrupt();
  return checked(files_->host_.read_at(file_->handle, buffer, offset), file_->site, Operation::read);
}

void TextFile::write(std::string_view text) {
  check_interrupt();
  detail::OpenFile& file = *file_;
  while (!text.empty()) {
    const std::size_t room = sizeof file.buffer - file.buffered_bytes;
    const std::size_t count = std::min(room, text.size());
    std::memcpy(file.buffer + file.buffered_bytes, text.data(), count);
    file.buffered_bytes += count;
    text.remove_prefix(count);
    if (file.buffered_bytes == sizeof file.buffer) files_->flush(file);
  }
}

void TextFile::write_line(std::string_view text) {
  detail::OpenFile& file = *file_;
  // A line that fits with room to spare, the common case, in one step.
  if (!text.empty() && text.size() + 2 < sizeof file.buffer - file.buffered_bytes) {
    check_interrupt();
    std::memcpy(file.buffer + file.buffered_bytes, text.data(), text.size());
    file.buffered_bytes += text.size();
    file.buffer[file.buffered_bytes++] = '\r';
    file.buffer[file.buffered_bytes++] = '\n';
    return;
  }
  write(text);
  write("\r\n");
}

std::int64_t TextFile::length() {
  check_interrupt();
  const std::int64_t length = checked(files_->host_.length(file_->handle), file_->site, Operation::length);
  // Writing may start over end-of-file marks, short of the host's end.
  return std::max(length, file_->position + static_cast<std::int64_t>(file_->buffered_bytes));
}

Written TextFile::written() const {
  const detail::OpenFile& file = *file_;
  const auto crc = ::crc32(file.crc, file.buffer, static_cast<uInt>(file.buffered_bytes));
  return {file.position + static_cast<std::int64_t>(file.buffered_bytes), static_cast<std::uint32_t>(crc)};
}

Files::Files(HostFiles& host, Drives drives) : host_(host), resolver_(host, std::move(drives)) {}

Files::~Files() { close_all_quietly(); }

HostPath Files::locate(std::string_view dos_path, Site site) {
  auto resolved = resolver_.resolve(dos_path);
  if (const FailureKind* kind = std::get_if<FailureKind>(&resolved)) fail(*kind, site, Operation::open);
  return std::get<HostPath>(std::move(resolved));
}

ReadFile Files::open_record_file(std::string_view dos_path, Site site) {
  check_interrupt();
  const HostPath where = locate(dos_path, site);
  auto opened = host_.open(where.path, OpenMode::read_existing, LastLink::follow);
  if (opened.error() == HostError::not_found) {
    // An absent file is created empty, and the empty file stays; in a
    // directory that does not exist the creation fails as not found.
    opened = host_.open(where.path, OpenMode::create_new, LastLink::follow);
    if (opened.ok()) {
      ReadFile created(this, add(opened.value(), site, false));
      if (const auto failure = resolver_.created(where)) fail(*failure, site, Operation::open);
      return created;
    }
  }
  return ReadFile(this, add(checked(opened, site, Operation::open), site, false));
}

TextFile Files::open_text_output(std::string_view dos_path, Site site) {
  check_interrupt();
  const HostHandle handle =
      checked(host_.open(locate(dos_path, site).path, OpenMode::create_anew, LastLink::refuse), site, Operation::open);
  return TextFile(this, add(handle, site, true));
}

TextFile Files::open_text_replacement(std::string_view dos_path, Site site) {
  check_interrupt();
  std::string path = locate(dos_path, site).path;
  const HostHandle handle = checked(host_.create_temporary(path), site, Operation::open);
  detail::OpenFile* file = add(handle, site, true);
  file->replaces = std::move(path);
  return TextFile(this, file);
}

TextFile Files::open_text_append(std::string_view dos_path, Site site, LastLink last_link) {
  check_interrupt();
  const HostHandle handle =
      checked(host_.open(locate(dos_path, site).path, OpenMode::read_write, last_link), site, Operation::open);
  detail::OpenFile* file = add(handle, site, true);
  file->whole_or_absent = true;
  TextFile text(this, file);  // closes the file again should the rest fail

  const std::int64_t length = checked(host_.length(handle), site, Operation::length);
  file->position = length;
  if (length > 0) {
    const std::int64_t start = std::max<std::int64_t>(0, length - append_mark_window);
    unsigned char tail[append_mark_window];
    const std::size_t got =
        checked(host_.read_at(handle, std::span<unsigned char>(tail, static_cast<std::size_t>(length - start)), start),
                site, Operation::read);
    file->position = append_position(std::span<const unsigned char>(tail, static_cast<std::size_t>(got)), length);
  }
  // Not over end marks: at the end as it is when written, so that nothing
  // another program appends while the file is open is overwritten.
  file->at_end = file->position == length;
  return text;
}

void Files::close_all() {
  std::exception_ptr first_error;
  while (!open_.empty()) {
    try {
      close(&open_.front());
    } catch (...) {
      if (!first_error) first_error = std::current_exception();
    }
  }
  if (first_error) std::rethrow_exception(first_error);
}

void Files::close_all_quietly() noexcept {
  while (!open_.empty()) close_quietly(&open_.front());
}

detail::OpenFile* Files::add(HostHandle handle, Site site, bool buffered) {
  detail::OpenFile& file = open_.emplace_back();
  file.handle = handle;
  file.site = site;
  file.buffered = buffered;
  return &file;
}

void Files::flush(detail::OpenFile& file) {
  if (file.buffered_bytes == 0) return;
  const std::size_t size = std::exchange(file.buffered_bytes, 0);  // a failed write is not repeated
  const std::span<const unsigned char> bytes(file.buffer, size);
  if (file.whole_or_absent && !file.length_before) {
    file.length_before = checked(host_.length(file.handle), file.site, Operation::length);
    file.position_before = file.position;
  }
  // What a file-size limit would cut short is not begun: a part taken back
  // afterwards could take text that another program appended meanwhile.
  if (file.whole_or_absent && static_cast<std::int64_t>(size) > host_.file_size_limit() - next_write_start(file)) {
    restore(file, {});
    throw Failure(FailureKind::disk_full, {file.site, Operation::write});
  }
  const HostResult<std::size_t> written =
      file.at_end ? host_.append(file.handle, bytes) : host_.write_at(file.handle, bytes, file.position);
  if (written.ok() && written.value() == size) {
    file.position += static_cast<std::int64_t>(size);
    file.crc = static_cast<std::uint32_t>(::crc32(file.crc, file.buffer, static_cast<uInt>(size)));
    return;
  }
  if (file.whole_or_absent) restore(file, bytes);
  if (!written.ok()) fail(written.error(), file.site, Operation::write);
  throw Failure(FailureKind::disk_full, {file.site, Operation::write});  // a short write: the disk is full
}

void Files::restore(detail::OpenFile& file, std::span<const unsigned char> attempted) noexcept {
  // Only while the file still ends with what this opening wrote: its length
  // is what it was plus this opening's bytes, the last write's first ones
  // among them, exactly. Anything else means another program wrote after
  // them, and cutting back would take its text too.
  const std::int64_t before = *file.length_before;
  const std::int64_t done = file.position - file.position_before;  // the writes that went through
  const std::int64_t start = next_write_start(file);               // where the last one went
  const HostResult<std::int64_t> length = host_.length(file.handle);
  if (!length.ok()) return;
  const std::int64_t reached = length.value() - start;  // bytes of the last write in the file
  if (length.value() < before || reached < 0 || reached > static_cast<std::int64_t>(attempted.size())) return;
  // Nothing of this opening's in the file: nothing to take back, and a cut
  // now could only take what another program appends meanwhile.
  if (done == 0 && reached == 0) return;
  if (reached > 0) {
    unsigned char found[sizeof file.buffer];
    const std::size_t count = static_cast<std::size_t>(reached);
    const HostResult<std::size_t> read = host_.read_at(file.handle, std::span(found, count), start);
    if (!read.ok() || read.value() != count || std::memcmp(found, attempted.data(), count) != 0) return;
  }
  // Cut back to the length before, then the end-of-file marks that writing
  // began over are written again: that takes no room the file did not have.
  if (host_.shorten(file.handle, before) != HostError::none) return;
  if (file.position_before < before) {
    const std::vector<unsigned char> marks(static_cast<std::size_t>(before - file.position_before), end_mark);
    host_.write_at(file.handle, marks, file.position_before);
  }
}

void Files::close(detail::OpenFile* file, bool put_in_place) {
  std::exception_ptr error;
  if (file->buffered) {
    try {
      flush(*file);
    } catch (...) {
      error = std::current_exception();
    }
  }
  if (put_in_place && !error && !file->replaces.empty()) {
    if (const HostError placed = host_.put_in_place(file->handle, file->replaces); placed != HostError::none)
      error = std::make_exception_ptr(
          Failure(failure_from_host_error(placed, Operation::close), {file->site, Operation::close}));
  }
  const HostError closed = host_.close(file->handle);
  if (closed != HostError::none && !error)
    error = std::make_exception_ptr(
        Failure(failure_from_host_error(closed, Operation::close), {file->site, Operation::close}));
  if (file->owner != nullptr) *file->owner = nullptr;
  open_.remove_if([file](const detail::OpenFile& entry) { return &entry == file; });
  if (error) std::rethrow_exception(error);
}

void Files::close_quietly(detail::OpenFile* file) noexcept {
  // A file whose writing must be whole or absent is given up only while the
  // run unwinds: what it wrote is taken back, what is buffered dropped.
  if (file->whole_or_absent) {
    file->buffered_bytes = 0;
    if (file->length_before) restore(*file, {});
  }
  try {
    close(file);
  } catch (...) {
    // The run already ends on another failure, or the file was given up.
  }
}

}  // namespace zephlist
