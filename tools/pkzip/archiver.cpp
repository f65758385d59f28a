#include "archiver.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/ascii_case.h"

namespace zephlist {

namespace {

// zip's default level. With zlib's memory level 8 it deflates a listing about
// as fast as zip and within a fraction of a percent of its size; libzip's
// own deflate (level 9 by default, memory level 9) is markedly slower.
constexpr int deflate_level = 6;
constexpr int deflate_memory_level = 8;
constexpr std::size_t end_record_size = 22;
constexpr std::size_t comment_length_offset = 20;

// libzip's error text, taken before the error is cleaned up.
std::string error_text(zip_error_t* error) { return zip_error_strerror(error); }

// The bytes a buffer source holds now. libzip deletes an archive that has no
// entries left; such an archive holds nothing, not even an end record.
std::variant<std::string, UpdateFailure> source_bytes(zip_source_t* source) {
  if (zip_source_is_deleted(source) != 0) return std::string();
  if (zip_source_open(source) < 0) return UpdateFailure{error_text(zip_source_error(source))};
  std::string bytes;
  char chunk[8192];
  zip_int64_t got = 0;
  while ((got = zip_source_read(source, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(got));
  const std::string failure = got < 0 ? error_text(zip_source_error(source)) : std::string();
  zip_source_close(source);
  if (got < 0) return UpdateFailure{failure};
  return bytes;
}

// An entry's data deflated here and handed to libzip as a deflated source,
// which libzip copies into the archive as it is.
struct DeflatedData {
  std::string bytes;
  zip_uint64_t size = 0;
  zip_uint32_t crc = 0;
  zip_uint64_t offset = 0;
  zip_error_t error{};
};

std::optional<std::string> deflated(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, deflate_level, Z_DEFLATED, -MAX_WBITS, deflate_memory_level, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::string out;
  int result = Z_OK;
  while (result == Z_OK) {  // in pieces, so memory grows only with the output
    // zlib counts input in 32 bits: a larger file is fed a gigabyte at a time.
    if (stream.avail_in == 0 && !data.empty()) {
      const std::size_t count = std::min<std::size_t>(data.size(), std::size_t{1} << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      stream.avail_in = static_cast<uInt>(count);
      data.remove_prefix(count);
    }
    Bytef piece[65536];
    stream.next_out = piece;
    stream.avail_out = sizeof piece;
    result = deflate(&stream, data.empty() ? Z_FINISH : Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(piece), sizeof piece - stream.avail_out);
  }
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

zip_int64_t serve_deflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& deflated = *static_cast<DeflatedData*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      deflated.offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const zip_uint64_t count = std::min<zip_uint64_t>(length, deflated.bytes.size() - deflated.offset);
      std::memcpy(data, deflated.bytes.data() + deflated.offset, count);
      deflated.offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = deflated.size;
      stat->comp_size = deflated.bytes.size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = deflated.crc;
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&deflated.error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&deflated.error);
      delete &deflated;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&deflated.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_source_t* deflated_source(zip_t* archive, std::string_view data) {
  std::optional<std::string> bytes = deflated(data);
  if (!bytes) return nullptr;
  auto* state = new DeflatedData{std::move(*bytes), data.size(),
                                 static_cast<zip_uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()))};
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function(archive, serve_deflated, state);
  if (source == nullptr) {
    zip_error_fini(&state->error);
    delete state;
  }
  return source;
}

// Adds one entry, or replaces the entry of that name: the exact spelling
// first, else one differing only in case, which then takes the new spelling.
bool put_entry(zip_t* archive, const NewEntry& entry) {
  zip_source_t* data = deflated_source(archive, entry.data);
  if (data == nullptr) return false;
  // DOS names are code page 437: stored as they are, without the UTF-8 flag.
  const zip_flags_t name_flags = ZIP_FL_ENC_CP437;
  zip_int64_t index = zip_name_locate(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) index = zip_name_locate(archive, entry.name.c_str(), ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
  bool placed = false;
  if (index >= 0) {
    const auto at = static_cast<zip_uint64_t>(index);
    placed = zip_file_replace(archive, at, data, 0) == 0;
    if (placed) {
      const char* old_name = zip_get_name(archive, at, ZIP_FL_ENC_RAW);
      if (old_name == nullptr || entry.name != old_name) {
        if (zip_file_rename(archive, at, entry.name.c_str(), name_flags) < 0) return false;
      }
    }
  } else {
    index = zip_file_add(archive, entry.name.c_str(), data, name_flags);
    placed = index >= 0;
  }
  if (!placed) {
    zip_source_free(data);
    return false;
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // The entry is deflated, as its data already are; libzip would stamp it with
  // the current time unless told.
  return zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 0) == 0 &&
         zip_file_set_mtime(archive, at, entry.modified, 0) == 0;
}

}  // namespace

std::variant<ArchiverCommand, std::string> parse_archiver_arguments(const std::vector<std::string>& arguments) {
  const std::string usage = "usage: pkzip [-a] zipfile file... | pkzip -z zipfile <comment";
  ArchiverCommand command;
  std::optional<ArchiverCommand::Action> chosen;
  std::size_t i = 0;
  for (; i < arguments.size() && !arguments[i].empty() && arguments[i].front() == '-'; ++i) {
    const std::string option = ascii_lower(arguments[i]);
    ArchiverCommand::Action action{};
    if (option == "-a") {
      action = ArchiverCommand::Action::add;
    } else if (option == "-z") {
      action = ArchiverCommand::Action::set_comment;
    } else {
      return "unknown option " + arguments[i] + "\n" + usage;
    }
    if (chosen && *chosen != action) return "-a and -z cannot be combined\n" + usage;
    chosen = action;
  }
  command.action = chosen.value_or(ArchiverCommand::Action::add);
  if (i == arguments.size()) return "no zipfile given\n" + usage;
  command.archive = arguments[i++];
  command.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (command.action == ArchiverCommand::Action::add && command.files.empty()) return "no files to add\n" + usage;
  if (command.action == ArchiverCommand::Action::set_comment && !command.files.empty()) {
    return "-z takes no files\n" + usage;
  }
  return command;
}

std::string_view comment_from_input(std::string_view input) {
  return input.substr(0, std::min(input.find('\x1A'), longest_comment));
}

std::variant<std::string, int> read_comment(int fd) {
  std::string input;
  char chunk[4096];
  // Reading stops as soon as the comment is complete: at an end-of-file mark
  // or once there is no room left.
  while (input.size() < longest_comment && input.find('\x1A') == std::string::npos) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    input.append(chunk, static_cast<std::size_t>(got));
  }
  return std::string(comment_from_input(input));
}

std::string entry_name(std::string_view host_path) {
  return ascii_upper(host_path.substr(host_path.find_last_of('/') + 1));
}

bool append_end_record_comment(std::string& archive, std::string_view comment) {
  if (comment.size() > longest_comment) return false;
  if (archive.empty()) archive = std::string("PK\x05\x06", 4) + std::string(end_record_size - 4, '\0');
  if (archive.size() < end_record_size) return false;
  const std::size_t end_record = archive.size() - end_record_size;
  if (archive.compare(end_record, 4, "PK\x05\x06") != 0 || archive[end_record + comment_length_offset] != '\0' ||
      archive[end_record + comment_length_offset + 1] != '\0') {
    return false;
  }
  archive[end_record + comment_length_offset] = static_cast<char>(comment.size() & 0xFF);
  archive[end_record + comment_length_offset + 1] = static_cast<char>(comment.size() >> 8);
  archive.append(comment);
  return true;
}

std::variant<std::string, UpdateFailure> updated_archive(std::string_view bytes, const std::vector<NewEntry>& entries,
                                                         const std::optional<std::string>& comment) {
  // The archive is built in memory, so the caller decides where and how the
  // result is written.
  zip_error_t error;
  zip_error_init(&error);
  // libzip takes the old archive's bytes over: writing the new archive into
  // the source frees them with free(), so they must be malloc'ed and owned by
  // the source. A new archive starts from no bytes at all.
  void* owned = nullptr;
  if (!bytes.empty()) {
    owned = std::malloc(bytes.size());
    if (owned == nullptr) return UpdateFailure{"out of memory"};
    std::memcpy(owned, bytes.data(), bytes.size());
  }
  zip_source_t* source = zip_source_buffer_create(owned, bytes.size(), 1, &error);
  if (source == nullptr) {
    std::free(owned);
    UpdateFailure failure{error_text(&error)};
    zip_error_fini(&error);
    return failure;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_CREATE, &error);
  if (archive == nullptr) {
    UpdateFailure failure{error_text(&error)};
    zip_error_fini(&error);
    zip_source_free(source);
    return failure;
  }
  zip_error_fini(&error);
  zip_source_keep(source);  // closing the archive writes into it; it is read back afterwards

  auto abandon = [&] {
    UpdateFailure failure{zip_strerror(archive)};
    zip_discard(archive);
    zip_source_free(source);
    return failure;
  };
  for (const NewEntry& entry : entries) {
    if (!put_entry(archive, entry)) return abandon();
  }
  // libzip accepts only comments that read as ASCII or UTF-8, and would
  // refuse code page 437 art with its escape sequences. So the old comment is
  // removed here and the new one is put into the end record afterwards, byte
  // for byte. Without a new comment, the old one is kept as libzip read it.
  if (comment && zip_set_archive_comment(archive, nullptr, 0) < 0) return abandon();
  if (zip_close(archive) < 0) return abandon();

  auto result = source_bytes(source);
  zip_source_free(source);
  if (comment) {
    if (auto* written = std::get_if<std::string>(&result); written && !append_end_record_comment(*written, *comment)) {
      return UpdateFailure{"the archive does not end in a plain end record"};
    }
  }
  return result;
}

}  // namespace zephlist
