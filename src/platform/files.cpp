/*
 * Turns DOS paths into host paths and runs the files opened through them. A path is parsed,
 * matched name by name against the host's directories, and opened; the descriptor goes into a
 * record in open_, which a ReadFile or TextFile handle points to. The record points back at the
 * handle's own pointer, so closing from either side leaves the handle empty. Text gathers in the
 * record's buffer and reaches the host when the buffer fills or the file closes, so a write error
 * may first show at closing. Host calls report errors as negative errno values, which become
 * Failure exceptions.
 */
#include "platform/files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/dos_path.h"
#include "platform/signals.h"

// Every operation but closing first looks for SIGINT and SIGTERM, so a run
// being stopped unwinds at its next file operation; closing is what the
// unwinding itself does.

namespace zephlist {

namespace {

constexpr unsigned new_file_mode = 0666;  // less the umask
// Ctrl-Z, the DOS end-of-file character.
constexpr unsigned char end_mark = 0x1A;

// Takes the host's result as it came: -ENOENT is negated back to ENOENT before it is mapped.
[[noreturn]] void fail(std::int64_t result, Site site, Operation operation) {
  check_interrupt();  // a call cut short by a stopping signal ends the run as such
  throw Failure(failure_from_errno(static_cast<int>(-result), operation), {site, operation});
}

// ASCII letters only and no locale, so the bytes of a UTF-8 character must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Sizes are compared first because std::equal reads as many characters of b as a has.
bool same_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Directories are held without a trailing slash, the host root as "".
std::string joined(const std::string& directory, const std::string& name) { return directory + '/' + name; }
// With the root held as "", joined gives "/name" and not "//name"; a call on the directory itself
// needs the "/" put back.
std::string host_text(const std::string& directory) { return directory.empty() ? "/" : directory; }

}  // namespace

// `tail` must be the last bytes of the file, as many as the window holds or the whole file if
// shorter. For a 10-byte file that fits in the window and ends in two marks, run stops at 8 and 8
// is returned. If the whole window is marks, the result is the window's start, and marks before it
// stay.
std::int64_t append_position(std::span<const unsigned char> tail, std::int64_t length) {
  // Over the run of marks that ends the file, from its first mark within the
  // window; a mark with text after it is left alone, as that text is another
  // program's, appended later.
  std::size_t run = tail.size();
  while (run > 0 && tail[run - 1] == end_mark) --run;
  // No mark at the end, or an empty tail: append at the end.
  if (run == tail.size()) return length;
  return std::max<std::int64_t>(0, length - append_mark_window) + static_cast<std::int64_t>(run);
}

namespace detail {

FileHandle::FileHandle(FileHandle&& other) noexcept
    : files_(other.files_), file_(std::exchange(other.file_, nullptr)) {
  // Without this the record would still point into the moved-from handle, and closing would clear
  // the wrong pointer.
  if (file_ != nullptr) file_->handle = &file_;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed quietly, since this operator is noexcept; its write errors
    // are lost unless close() was called before.
    if (file_ != nullptr) files_->close(file_, true);
    files_ = other.files_;
    file_ = std::exchange(other.file_, nullptr);
    if (file_ != nullptr) file_->handle = &file_;
  }
  return *this;
}

FileHandle::~FileHandle() {
  // Quiet, as a destructor must not throw. Call close() to learn whether the last buffered text
  // was written.
  if (file_ != nullptr) files_->close(file_, true);
}

void FileHandle::close() {
  // Files::close sets file_ to null through the record, even when it throws, so a second close or
  // the destructor does nothing.
  if (file_ != nullptr) files_->close(file_, false);
}

}  // namespace detail

std::int64_t ReadFile::length() {
  check_interrupt();
  const std::int64_t length = files_->host_.length(file_->fd);
  if (length < 0) fail(length, file_->site, Operation::length);
  return length;
}

std::size_t ReadFile::read_at(std::int64_t offset, std::span<unsigned char> buffer) {
  check_interrupt();
  const std::int64_t got = files_->host_.read_at(file_->fd, buffer, offset);
  if (got < 0) fail(got, file_->site, Operation::read);
  return static_cast<std::size_t>(got);
}

// The buffer is flushed as soon as it is full, so each round starts with room and makes progress.
// With 3 bytes of room and 5 of text, 3 are copied, the buffer is flushed and 2 begin the next
// one.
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
    // The strict comparison above leaves at least one byte free after the line break, so this path
    // needs no flush and keeps the rule that no full buffer is left behind.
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

// Counts text still in the buffer. With a host length of 10 and writing begun at 8, 1 buffered
// byte gives 10 and 5 give 13.
std::int64_t TextFile::length() {
  check_interrupt();
  const std::int64_t length = files_->host_.length(file_->fd);
  if (length < 0) fail(length, file_->site, Operation::length);
  // Writing may start over end-of-file marks, short of the host's end.
  return std::max(length, file_->position + static_cast<std::int64_t>(file_->buffered_bytes));
}

Files::Files(HostFiles& host, Drives drives) : host_(host), drives_(std::move(drives)) {}

// Handles that outlive this object are emptied here, so their destructors do not reach back into
// it.
Files::~Files() { close_all(true); }

// Finds the host's spelling of a name: the exact one if present, else the first that differs only
// in case, else the name as given, which a new file then gets. With "README" and "Readme" present,
// "readme" yields "README".
std::string Files::lookup(const std::string& directory, const std::string& name, Site site) {
  if (host_.entry_kind(joined(directory, name)) != HostFiles::EntryKind::none) return name;
  std::vector<std::string> names;
  const int listed = host_.list_directory(host_text(directory), names);
  if (listed < 0) fail(listed, site, Operation::open);
  const std::string* first_match = nullptr;
  for (const std::string& entry : names) {
    if (!same_ignoring_case(entry, name)) continue;
    // Reached when the exact name appears between the first look and the listing.
    if (entry == name) return entry;
    if (first_match == nullptr) first_match = &entry;  // names come in byte order
  }
  return first_match != nullptr ? *first_match : name;
}

// Each component but the last must be an existing directory; the last may be absent, which lets
// callers create it. Under a root of "/srv", the components "BBS" and "LOG" become "/srv/bbs/LOG"
// if "bbs" exists and no spelling of "LOG" does.
Files::HostPath Files::locate(std::string_view dos_path, Site site) {
  const auto parsed = parse_dos_path(dos_path, drives_.current_drive, drives_.current_dir);
  if (const FailureKind* kind = std::get_if<FailureKind>(&parsed)) throw Failure(*kind, {site, Operation::open});
  const DosPath& path = std::get<DosPath>(parsed);
  if (path.null_device) return {"/dev", "/dev/null"};

  const std::optional<std::string>& root = drives_.root(path.drive);
  if (!root) throw Failure(FailureKind::path_not_found, {site, Operation::open});
  std::string directory = *root;
  // A bare drive root has no last component to look up; the later loop and back() need at least
  // one.
  if (path.components.empty()) return {host_text(directory), host_text(directory)};
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i) {
    directory = joined(directory, lookup(directory, path.components[i], site));
    if (host_.entry_kind(directory) != HostFiles::EntryKind::directory)
      throw Failure(FailureKind::path_not_found, {site, Operation::open});
  }
  std::string file = joined(directory, lookup(directory, path.components.back(), site));
  return {host_text(directory), std::move(file)};
}

std::string Files::resolve(std::string_view dos_path, Site site) {
  check_interrupt();
  return locate(dos_path, site).path;
}

ReadFile Files::open_record_file(std::string_view dos_path, Site site) {
  check_interrupt();
  const HostPath where = locate(dos_path, site);
  int fd = host_.open(where.path, O_RDONLY, 0);
  // Creation is tried only when the file alone is missing; any other error goes on to the check
  // below.
  if (fd == -ENOENT && host_.entry_kind(where.directory) == HostFiles::EntryKind::directory) {
    // An absent file is created empty, and the empty file stays.
    const int created = host_.open(where.path, O_CREAT | O_EXCL | O_WRONLY, new_file_mode);
    if (created < 0) fail(created, site, Operation::open);
    // The creating descriptor is write-only, so the file is closed and opened again for reading.
    const int closed = host_.close(created);
    if (closed < 0) fail(closed, site, Operation::open);
    fd = host_.open(where.path, O_RDONLY, 0);
  }
  if (fd < 0) fail(fd, site, Operation::open);
  return ReadFile(this, add(fd, site, false, 0));
}

TextFile Files::open_text_output(std::string_view dos_path, Site site) {
  check_interrupt();
  const int fd = host_.open(locate(dos_path, site).path, O_WRONLY | O_CREAT | O_TRUNC, new_file_mode);
  if (fd < 0) fail(fd, site, Operation::open);
  return TextFile(this, add(fd, site, true, 0));
}

TextFile Files::open_text_append(std::string_view dos_path, Site site) {
  check_interrupt();
  // Read access is needed for the end marks, and O_TRUNC is left out to keep the text.
  const int fd = host_.open(locate(dos_path, site).path, O_RDWR | O_CREAT, new_file_mode);
  if (fd < 0) fail(fd, site, Operation::open);
  detail::OpenFile* file = add(fd, site, true, 0);
  TextFile text(this, file);  // closes the file again should the rest fail

  const std::int64_t length = host_.length(fd);
  if (length < 0) fail(length, site, Operation::length);
  file->position = length;
  if (length > 0) {
    const std::int64_t start = std::max<std::int64_t>(0, length - append_mark_window);
    unsigned char tail[append_mark_window];
    const std::int64_t got =
        host_.read_at(fd, std::span<unsigned char>(tail, static_cast<std::size_t>(length - start)), start);
    if (got < 0) fail(got, site, Operation::read);
    // For 10 bytes ending in two marks, position becomes 8 and writing goes there; without marks
    // it stays 10 and at_end is set.
    file->position = append_position(std::span<const unsigned char>(tail, static_cast<std::size_t>(got)), length);
  }
  // Not over end marks: at the end as it is when written, so that nothing
  // another program appends while the file is open is overwritten.
  file->at_end = file->position == length;
  return text;
}

// Goes on past failures so that one bad file does not keep the others open; the first error is
// thrown at the end unless quiet. The loop ends because close removes its record even when it
// throws.
void Files::close_all(bool quiet) {
  std::exception_ptr first_error;
  while (!open_.empty()) {
    try {
      close(&open_.front(), false);
    } catch (...) {
      if (!first_error) first_error = std::current_exception();
    }
  }
  if (first_error && !quiet) std::rethrow_exception(first_error);
}

// The pointer returned stays good until close removes the record, since list elements do not move.
detail::OpenFile* Files::add(int fd, Site site, bool buffered, std::int64_t position) {
  detail::OpenFile& file = open_.emplace_back();
  file.fd = fd;
  file.site = site;
  file.buffered = buffered;
  file.position = position;
  return &file;
}

void Files::flush(detail::OpenFile& file) {
  if (file.buffered_bytes == 0) return;
  const std::size_t size = std::exchange(file.buffered_bytes, 0);  // a failed write is not repeated
  const std::int64_t written =
      host_.write_at(file.fd, std::span<const unsigned char>(file.buffer, size),
                     file.at_end ? HostFiles::at_end : file.position);
  if (written < 0) fail(written, file.site, Operation::write);
  if (written < static_cast<std::int64_t>(size))  // a short write: the disk is full
    throw Failure(FailureKind::disk_full, {file.site, Operation::write});
  // Also advanced when writing at the end, because TextFile::length adds the buffered bytes to it.
  file.position += written;
}

// The descriptor is closed even if the flush fails, and the handle and record are cleared before
// anything is thrown. The first error wins; quiet drops it but skips none of the work.
void Files::close(detail::OpenFile* file, bool quiet) {
  std::exception_ptr error;
  if (file->buffered) {
    try {
      flush(*file);
    } catch (...) {
      error = std::current_exception();
    }
  }
  const int closed = host_.close(file->fd);
  // Stored and not thrown through fail(), which would leave before the record is removed.
  if (closed < 0 && !error)
    error = std::make_exception_ptr(
        Failure(failure_from_errno(-closed, Operation::close), {file->site, Operation::close}));
  if (file->handle != nullptr) *file->handle = nullptr;
  // `file` dangles from here on.
  open_.remove_if([file](const detail::OpenFile& entry) { return &entry == file; });
  if (error && !quiet) std::rethrow_exception(error);
}

}  // namespace zephlist
