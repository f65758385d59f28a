#include "stages/archive_check.h"

#include <zip.h>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "dos/archive_comment.h"
#include "dos/archive_names.h"
#include "dos/failure.h"
#include "dos/zip_error.h"

namespace zephlist {

namespace {

constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::size_t local_header_size = 30;
constexpr std::uint32_t zip64_marker = 0xFFFFFFFF;

std::string reason(HostError error) {
  return std::string(failure_message(failure_from_host_error(error, Operation::read)));
}
std::string out_of_memory() { return std::string(failure_message(FailureKind::out_of_memory)); }

std::uint64_t little_endian(std::string_view bytes, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// One open host file, read at offsets, closed when done.
class FileReader {
 public:
  FileReader(HostFiles& host, HostHandle handle) : host_(host), file_(host, handle) {}

  // count bytes at offset; fewer means the file ended first.
  HostResult<std::string> read(std::int64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const auto got =
        host_.read_at(file_.get(), std::span(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()), offset);
    if (!got.ok()) return got.error();
    bytes.resize(got.value());
    return bytes;
  }
  HostResult<std::size_t> read_into(std::span<unsigned char> buffer, std::uint64_t offset) {
    return host_.read_at(file_.get(), buffer, static_cast<std::int64_t>(offset));
  }
  HostResult<std::int64_t> length() { return host_.length(file_.get()); }

 private:
  HostFiles& host_;
  OpenHostFile file_;
};

// The archive for libzip, read through the host's files piece by piece as
// libzip asks: nothing of it is held but what libzip reads at a time.
class ArchiveSource {
 public:
  ArchiveSource(FileReader& file, std::uint64_t length) : file_(file), length_(length) {}
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  // No exception may pass through libzip's C frames: a lack of memory is
  // libzip's memory error, anything else its internal one.
  static zip_int64_t serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) noexcept {
    auto& source = *static_cast<ArchiveSource*>(state);
    try {
      return source.handle(data, length, command);
    } catch (const std::bad_alloc&) {
      source.out_of_memory_ = true;
      zip_error_set(source.error_.get(), ZIP_ER_MEMORY, 0);
    } catch (...) {
      zip_error_set(source.error_.get(), ZIP_ER_INTERNAL, 0);
    }
    return -1;
  }

  // Why a read failed in the host, or ran out of memory: libzip's layers
  // above may report it as another error (a window on an entry's data as
  // its end).
  std::optional<std::string> trouble() const {
    if (out_of_memory_) return "cannot be read (" + out_of_memory() + ")";
    if (host_error_ != HostError::none) return "cannot be read (" + reason(host_error_) + ")";
    return std::nullopt;
  }

  // libzip has no call that tells where an entry's local header lies: it
  // seeks there when it opens the entry (and reads only the header's two
  // lengths). So the first place sought after this call is noted.
  void note_next_seek() { noted_seek_.reset(), noting_ = true; }
  std::optional<std::uint64_t> noted_seek() const { return noted_seek_; }

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN: offset_ = 0; return 0;
      case ZIP_SOURCE_READ: {
        const auto got =
            file_.read_into({static_cast<unsigned char*>(data), static_cast<std::size_t>(length)}, offset_);
        if (!got.ok()) {
          host_error_ = got.error();
          zip_error_set(error_.get(), ZIP_ER_READ, 0);
          return -1;
        }
        offset_ += got.value();
        return static_cast<zip_int64_t>(got.value());
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:  // the state belongs to the caller
        return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t moved = zip_source_seek_compute_offset(offset_, length_, data, length, error_.get());
        if (moved < 0) return -1;
        offset_ = static_cast<std::uint64_t>(moved);
        if (std::exchange(noting_, false)) noted_seek_ = offset_;
        return 0;
      }
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(offset_);
      case ZIP_SOURCE_STAT: {
        auto* status = static_cast<zip_stat_t*>(data);
        zip_stat_init(status);
        status->size = length_;
        status->valid = ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(error_.get(), data, length);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, -1);
      default: zip_error_set(error_.get(), ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  FileReader& file_;
  std::uint64_t length_;
  std::uint64_t offset_ = 0;
  HostError host_error_ = HostError::none;
  bool out_of_memory_ = false;
  bool noting_ = false;
  std::optional<std::uint64_t> noted_seek_;
  ZipError error_;
};

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Why libzip could not open the archive.
std::string open_fault(zip_error_t* error, const ArchiveSource& source) {
  if (auto trouble = source.trouble()) return *trouble;
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP: return "is not a zip archive";
    case ZIP_ER_INCONS: return "has a damaged central directory";
    case ZIP_ER_MULTIDISK: return "is split across several disks";
    case ZIP_ER_MEMORY: return "cannot be read (" + out_of_memory() + ")";
    default: break;
  }
  return std::string("cannot be read as a zip archive (") + zip_error_strerror(error) + ")";
}

// Why libzip could not read an entry's data through to its end.
std::string read_fault(zip_error_t* error, const ArchiveSource& source, const std::string& name) {
  if (auto trouble = source.trouble()) return *trouble;
  const std::string entry = "holds a " + name + " ";
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC: return entry + "whose data does not match its CRC-32";
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB: return entry + "whose data does not inflate";
    case ZIP_ER_EOF: return entry + "whose data is cut short";
    case ZIP_ER_INCONS: return entry + "whose data inflates to another size than its central record says";
    case ZIP_ER_COMPNOTSUPP: return entry + "packed by a method that cannot be read";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD: return "holds an encrypted " + name;
    case ZIP_ER_MEMORY: return "cannot be read (" + out_of_memory() + ")";
    default: break;
  }
  return "cannot be read as a zip archive (" + name + ": " + zip_error_strerror(error) + ")";
}

std::string described(std::uint64_t size, std::uint32_t crc32) {
  // Long enough: at most 20 digits, 15 characters of fixed text, 8 hex digits and the closing NUL
  // make 44.
  char text[64];
  std::snprintf(text, sizeof text, "%" PRIu64 " bytes, CRC-32 %08" PRIX32, size, crc32);
  return text;
}

// A field of the local header agrees when it holds the central record's
// value, or zero where a data descriptor after the data carries it.
bool agrees(std::uint64_t local, std::uint64_t central, bool described_after) {
  return local == central || (described_after && local == 0);
}

// What in the local header at offset differs from the entry's central
// record (central, as libzip read it); nothing when it agrees.
std::optional<std::string> local_header_fault(FileReader& file, std::uint64_t offset, const zip_stat_t& central,
                                              const std::string& name) {
  const auto fixed = file.read(static_cast<std::int64_t>(offset), local_header_size);
  if (!fixed.ok()) return "cannot be read (" + reason(fixed.error()) + ")";
  const std::string_view header = fixed.value();
  if (header.size() != local_header_size || little_endian(header, 0, 4) != local_signature)
    return "holds a " + name + " without a local header where its central record says";
  const std::size_t name_length = little_endian(header, 26, 2);
  const auto rest =
      file.read(static_cast<std::int64_t>(offset + local_header_size), name_length + little_endian(header, 28, 2));
  if (!rest.ok()) return "cannot be read (" + reason(rest.error()) + ")";
  const std::string_view after = rest.value();
  const bool described_after = (little_endian(header, 6, 2) & 0x0008) != 0;
  std::uint64_t compressed = little_endian(header, 18, 4);
  std::uint64_t size = little_endian(header, 22, 4);
  // ZIP64: both sizes in the extra field, the uncompressed first.
  for (std::string_view extra = after.substr(std::min(name_length, after.size()));
       (size == zip64_marker || compressed == zip64_marker) && extra.size() >= 4;) {
    const std::size_t field = little_endian(extra, 2, 2);
    if (little_endian(extra, 0, 2) == 0x0001 && field >= 16 && extra.size() >= 4 + field) {
      size = little_endian(extra, 4, 8);
      compressed = little_endian(extra, 12, 8);
      break;
    }
    extra.remove_prefix(std::min(extra.size(), 4 + field));
  }
  const std::string differs = "holds a " + name + " whose local header does not agree with its central record (";
  if (after.substr(0, name_length) != std::string_view(central.name)) return differs + "the name)";
  if (little_endian(header, 8, 2) != central.comp_method) return differs + "the method)";
  if (!agrees(little_endian(header, 14, 4), central.crc, described_after)) return differs + "the CRC-32)";
  if (!agrees(compressed, central.comp_size, described_after) || !agrees(size, central.size, described_after))
    return differs + "the sizes)";
  return std::nullopt;
}

// Why the archive's entry of wanted's name is not this run's file, whole.
std::optional<std::string> entry_fault(zip_t* archive, ArchiveSource& source, FileReader& file,
                                       const ExpectedEntry& wanted) {
  const auto found = entries_of_name(
      static_cast<std::uint64_t>(zip_get_num_entries(archive, 0)),
      [&](std::uint64_t i) { return zip_get_name(archive, i, ZIP_FL_ENC_RAW); }, wanted.name);
  if (found.empty()) return "holds no " + wanted.name;
  // Readers differ in which of several they take.
  if (found.size() > 1) return "holds " + std::to_string(found.size()) + " entries named " + wanted.name;
  zip_stat_t central;
  if (zip_stat_index(archive, found.front(), ZIP_FL_ENC_RAW, &central) < 0)
    return read_fault(zip_get_error(archive), source, wanted.name);
  const auto size = static_cast<std::uint64_t>(wanted.written.size);
  if (central.size != size || central.crc != wanted.written.crc32)
    return "holds a " + wanted.name + " that is not this run's (" + described(central.size, central.crc) +
           "; this run wrote " + described(size, wanted.written.crc32) + ")";

  source.note_next_seek();
  const std::unique_ptr<zip_file_t, ZipFileClose> data(zip_fopen_index(archive, found.front(), 0));
  if (!data) return read_fault(zip_get_error(archive), source, wanted.name);
  // Nothing is sought for an entry without data: there is no header to read.
  if (const auto offset = source.noted_seek()) {
    if (auto fault = local_header_fault(file, *offset, central, wanted.name)) return fault;
  }
  // libzip checks the inflated data's size and CRC-32 against the central
  // record's, which are this run's, once it reaches the end.
  std::array<unsigned char, 1 << 16> buffer;
  zip_int64_t got = 0;
  while ((got = zip_fread(data.get(), buffer.data(), buffer.size())) > 0) {
  }
  if (got < 0) return read_fault(zip_file_get_error(data.get()), source, wanted.name);
  return std::nullopt;
}

// The comment that the comment file's text stands for. It is only read, so
// it may be a link, as the archiver's input redirection follows one too.
HostResult<std::string> comment_of(HostFiles& host, const std::string& path) {
  const auto opened = host.open(path, OpenMode::read_existing, LastLink::follow);
  if (!opened.ok()) return opened.error();
  FileReader file(host, opened.value());
  const auto text = file.read(0, longest_comment);
  if (!text.ok()) return text.error();
  return std::string(comment_from_input(text.value()));
}

// Why the archive's comment is not the one it must have.
std::optional<std::string> comment_fault(HostFiles& host, zip_t* archive, const ArchiveExpectation& expected) {
  int length = 0;
  const char* text = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
  const std::string_view comment = text == nullptr ? std::string_view() : std::string_view(text, length);
  // Readers that look for the end record from the end take the comment for
  // it, whoever set the comment; no run replaces it while the comment file
  // is empty.
  if (comment.find(end_record_signature) != std::string_view::npos)
    return "has a comment holding the end-of-archive signature PK\\5\\6, which hides its entries from some "
           "readers: give " +
           expected.comment_text_file + " a text without it, or remove the archive";
  if (expected.comment_file.empty()) return std::nullopt;
  const auto wanted = comment_of(host, expected.comment_file);
  if (!wanted.ok())
    return "was not checked: " + expected.comment_file + " cannot be read (" + reason(wanted.error()) + ")";
  if (comment != wanted.value()) return "does not have the text of " + expected.comment_file + " as its comment";
  return std::nullopt;
}

std::optional<std::string> opened_archive_fault(HostFiles& host, FileReader& file, std::uint64_t length,
                                                const ArchiveExpectation& expected) {
  // libzip takes an empty file for an archive still to be made.
  if (length == 0) return "is not a zip archive";
  ArchiveSource source(file, length);
  ZipError error;
  zip_source_t* raw = zip_source_function_create(ArchiveSource::serve, &source, error.get());
  if (raw == nullptr) return open_fault(error.get(), source);
  // Without ZIP_CHECKCONS: that refuses two entries of one exact name and
  // judges every entry, where only this run's two matter.
  const std::unique_ptr<zip_t, ZipDiscard> archive(zip_open_from_source(raw, ZIP_RDONLY, error.get()));
  if (!archive) {
    zip_source_free(raw);
    return open_fault(error.get(), source);
  }
  for (const ExpectedEntry& wanted : expected.entries) {
    if (auto fault = entry_fault(archive.get(), source, file, wanted)) return fault;
  }
  return comment_fault(host, archive.get(), expected);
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
  FileReader file(host, opened.value());
  const auto length = file.length();
  if (!length.ok()) return fault("cannot be read (" + reason(length.error()) + ")");
  if (auto what = opened_archive_fault(host, file, static_cast<std::uint64_t>(length.value()), expected))
    return fault(*what);
  return std::nullopt;
}

}  // namespace zephlist
