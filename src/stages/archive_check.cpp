#include "stages/archive_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "dos/archive_comment.h"
#include "dos/failure.h"
#include "dos/name_case.h"

namespace zephlist {

namespace {

constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::size_t end_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_size = 56;
constexpr std::size_t central_size = 46;

std::uint64_t little_endian(std::string_view bytes, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}
std::uint16_t u16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(little_endian(bytes, offset, 2));
}
std::uint32_t u32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(little_endian(bytes, offset, 4));
}
std::uint64_t u64(std::string_view bytes, std::size_t offset) { return little_endian(bytes, offset, 8); }

std::string reason(HostError error) {
  return std::string(failure_message(failure_from_host_error(error, Operation::read)));
}

// One open host file, closed when done.
class OpenHostFile {
 public:
  OpenHostFile(HostFiles& host, HostHandle handle) : host_(host), handle_(handle) {}
  OpenHostFile(const OpenHostFile&) = delete;
  OpenHostFile& operator=(const OpenHostFile&) = delete;
  ~OpenHostFile() { host_.close(handle_); }

  // count bytes at offset; fewer means the file ended first.
  HostResult<std::string> read(std::int64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const auto got = host_.read_at(
        handle_, std::span(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()), offset);
    if (!got.ok()) return got.error();
    bytes.resize(got.value());
    return bytes;
  }
  HostResult<std::int64_t> length() { return host_.length(handle_); }

 private:
  HostFiles& host_;
  HostHandle handle_;
};

struct CentralEntry {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
};

// Where the central directory lies and the archive's comment, from the end
// records; an error text when they are not there.
struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::string comment;
};

std::variant<Directory, std::string> read_end_records(OpenHostFile& file, std::int64_t length) {
  const std::int64_t window = std::min<std::int64_t>(length, end_size + longest_comment);
  const auto tail = file.read(length - window, static_cast<std::size_t>(window));
  if (!tail.ok()) return "cannot be read (" + reason(tail.error()) + ")";
  const std::string_view bytes = tail.value();
  if (static_cast<std::int64_t>(bytes.size()) != window) return std::string("changed while it was read");
  // The end record whose comment reaches exactly to the end of the file,
  // the last one first.
  for (std::size_t at = bytes.size() >= end_size ? bytes.size() - end_size + 1 : 0; at-- > 0;) {
    if (u32(bytes, at) != end_signature || at + end_size + u16(bytes, at + 20) != bytes.size()) continue;
    Directory directory{u32(bytes, at + 16), u32(bytes, at + 12), u16(bytes, at + 10),
                        std::string(bytes.substr(at + end_size))};
    if (directory.count != 0xFFFF && directory.size != 0xFFFFFFFF && directory.offset != 0xFFFFFFFF)
      return directory;
    // ZIP64: the locator before the end record names the larger record.
    const std::int64_t end_at = length - window + static_cast<std::int64_t>(at);
    if (end_at < static_cast<std::int64_t>(zip64_locator_size)) break;
    const auto locator = file.read(end_at - static_cast<std::int64_t>(zip64_locator_size), zip64_locator_size);
    if (!locator.ok()) return "cannot be read (" + reason(locator.error()) + ")";
    if (locator.value().size() != zip64_locator_size || u32(locator.value(), 0) != zip64_locator_signature) break;
    const auto record = file.read(static_cast<std::int64_t>(u64(locator.value(), 8)), zip64_end_size);
    if (!record.ok()) return "cannot be read (" + reason(record.error()) + ")";
    if (record.value().size() != zip64_end_size || u32(record.value(), 0) != zip64_end_signature) break;
    directory.count = u64(record.value(), 32);
    directory.size = u64(record.value(), 40);
    directory.offset = u64(record.value(), 48);
    return directory;
  }
  return std::string("is not a zip archive");
}

// The entry's uncompressed size from its ZIP64 extra field, where the
// central record gives only the marker 0xFFFFFFFF.
std::optional<std::uint64_t> zip64_size(std::string_view extra) {
  while (extra.size() >= 4) {
    const std::size_t field = u16(extra, 2);
    if (extra.size() < 4 + field) return std::nullopt;
    if (u16(extra, 0) == 0x0001 && field >= 8) return u64(extra, 4);
    extra.remove_prefix(4 + field);
  }
  return std::nullopt;
}

std::variant<std::vector<CentralEntry>, std::string> read_central_directory(OpenHostFile& file,
                                                                            std::int64_t length,
                                                                            const Directory& directory) {
  const std::string damaged = "has a damaged central directory";
  if (directory.offset > static_cast<std::uint64_t>(length) ||
      directory.size > static_cast<std::uint64_t>(length) - directory.offset)
    return damaged;
  const auto read = file.read(static_cast<std::int64_t>(directory.offset), static_cast<std::size_t>(directory.size));
  if (!read.ok()) return "cannot be read (" + reason(read.error()) + ")";
  std::string_view rest = read.value();
  if (rest.size() != directory.size) return damaged;
  std::vector<CentralEntry> entries;
  for (std::uint64_t n = 0; n < directory.count; ++n) {
    if (rest.size() < central_size || u32(rest, 0) != central_signature) return damaged;
    const std::size_t name_length = u16(rest, 28);
    const std::size_t extra_length = u16(rest, 30);
    const std::size_t record_size = central_size + name_length + extra_length + u16(rest, 32);
    if (rest.size() < record_size) return damaged;
    CentralEntry entry{std::string(rest.substr(central_size, name_length)), u32(rest, 24), u32(rest, 16)};
    if (entry.size == 0xFFFFFFFF) {
      const auto size = zip64_size(rest.substr(central_size + name_length, extra_length));
      if (!size) return damaged;
      entry.size = *size;
    }
    entries.push_back(std::move(entry));
    rest.remove_prefix(record_size);
  }
  return entries;
}

std::string described(std::uint64_t size, std::uint32_t crc32) {
  char text[64];
  std::snprintf(text, sizeof text, "%" PRIu64 " bytes, CRC-32 %08" PRIX32, size, crc32);
  return text;
}

// The comment that the comment file's text stands for. It is only read, so
// it may be a link, as the archiver's input redirection follows one too.
HostResult<std::string> comment_of(HostFiles& host, const std::string& path) {
  const auto opened = host.open(path, OpenMode::read_existing, LastLink::follow);
  if (!opened.ok()) return opened.error();
  OpenHostFile file(host, opened.value());
  const auto text = file.read(0, longest_comment);
  if (!text.ok()) return text.error();
  return std::string(comment_from_input(text.value()));
}

}  // namespace

std::optional<std::string> archive_fault(HostFiles& host, const std::string& host_path,
                                         const ArchiveExpectation& expected) {
  const auto fault = [&](std::string_view what) { return host_path + " " + std::string(what); };
  const auto status = host.status(host_path);
  if (!status.ok()) return fault("cannot be read (" + reason(status.error()) + ")");
  if (status.value().kind == HostFiles::EntryKind::none) return fault("is missing");
  if (status.value().kind != HostFiles::EntryKind::file) return fault("is not a file");
  const auto opened = host.open(host_path, OpenMode::read_existing, LastLink::refuse);
  if (opened.error() == HostError::link_refused) return fault("is a symbolic link");
  if (!opened.ok()) return fault("cannot be read (" + reason(opened.error()) + ")");
  OpenHostFile file(host, opened.value());
  const auto length = file.length();
  if (!length.ok()) return fault("cannot be read (" + reason(length.error()) + ")");

  const auto directory = read_end_records(file, length.value());
  if (const auto* error = std::get_if<std::string>(&directory)) return fault(*error);
  const auto central = read_central_directory(file, length.value(), std::get<Directory>(directory));
  if (const auto* error = std::get_if<std::string>(&central)) return fault(*error);
  const auto& entries = std::get<std::vector<CentralEntry>>(central);

  for (const ExpectedEntry& wanted : expected.entries) {
    // Of several entries of the name, readers take the last.
    const CentralEntry* found = nullptr;
    for (const CentralEntry& entry : entries) {
      if (same_dos_name(entry.name, wanted.name)) found = &entry;
    }
    if (found == nullptr) return fault("holds no " + wanted.name);
    const auto size = static_cast<std::uint64_t>(wanted.written.size);
    if (found->size != size || found->crc32 != wanted.written.crc32)
      return fault("holds a " + wanted.name + " that is not this run's (" + described(found->size, found->crc32) +
                   "; this run wrote " + described(size, wanted.written.crc32) + ")");
  }
  if (!expected.comment_file.empty()) {
    const auto comment = comment_of(host, expected.comment_file);
    if (!comment.ok())
      return fault("was not checked: " + expected.comment_file + " cannot be read (" + reason(comment.error()) + ")");
    if (std::get<Directory>(directory).comment != comment.value())
      return fault("does not have the text of " + expected.comment_file + " as its comment");
  }
  return std::nullopt;
}

}  // namespace zephlist
