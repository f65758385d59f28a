#include "archiver.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "dos/archive_names.h"
#include "dos/ascii_case.h"
#include "dos/failure.h"
#include "dos/host_path.h"
#include "dos/zip_error.h"
#include "host/signals.h"

namespace zephlist {

namespace {

// zip's default level. With zlib's memory level 9 and lazy matches up to 32
// bytes long (16 at level 6) it deflates a listing in its pieces a little
// smaller than zip and at nearly the same cost; libzip's own deflate (level 9
// by default) is markedly slower.
constexpr int deflate_level = 6;
constexpr int deflate_memory_level = 9;
constexpr int deflate_good_length = 8;
constexpr int deflate_lazy_length = 32;
constexpr int deflate_nice_length = 128;
constexpr int deflate_chain_length = 128;

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ArchivePointer = std::unique_ptr<zip_t, ZipDiscard>;
using SourcePointer = std::unique_ptr<zip_source_t, SourceFree>;

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The words for a host error: the one mapping of host errors to messages.
std::string host_words(HostError error) {
  return std::string(failure_message(failure_from_host_error(error, Operation::run)));
}

constexpr std::string_view interrupted = "interrupted";

// Writes all the bytes at offset; a short write is a full disk. An arrived
// interrupt fails the write, so the run unwinds before it puts anything in
// place.
std::optional<std::string> write_fully(HostFiles& files, HostHandle file, std::span<const unsigned char> bytes,
                                       std::uint64_t offset) {
  if (pending_signal() != 0) return std::string(interrupted);
  const auto written = files.write_at(file, bytes, static_cast<std::int64_t>(offset));
  if (!written.ok()) return host_words(written.error());
  if (written.value() < bytes.size()) return host_words(HostError::no_space);
  return std::nullopt;
}

// What went wrong in the host while libzip was reading or writing: libzip
// keeps only an error code, what failed and the host's words are kept here.
struct HostTrouble {
  std::string text;

  zip_int64_t fail(zip_error_t* error, int code, std::string_view what, std::string_view words) {
    text = std::string(what) + ": " + std::string(words);
    zip_error_set(error, code, 0);
    return -1;
  }
};

// A callback's answer to libzip. No exception may cross libzip's C frames:
// it would skip libzip's own cleanup, and end the program where those
// frames have no unwind tables (DWARF-2 unwinding, as on 32-bit Windows). A
// lack of memory becomes libzip's memory error, which the update reports as
// "out of memory".
template <typename Answer>
zip_int64_t answer_libzip(zip_error_t* error, Answer answer) noexcept {
  try {
    return answer();
  } catch (const std::bad_alloc&) {
    zip_error_set(error, ZIP_ER_MEMORY, 0);
    return -1;
  }
}

// A file is deflated in pieces, several at once on their own threads. Each
// piece but the first takes the window before it as its dictionary, and each
// but the last ends on a byte boundary with a sync flush, so the pieces in
// order form one deflate stream. A piece's bytes depend on its own input and
// the window before it alone, so the stream is the same whatever the number
// of threads: one processor deflates the same pieces one after the other.
// The pieces cost a few bytes each; each thread's deflate state and piece
// take over half a megabyte, so there are two threads at the most.
constexpr std::size_t piece_size = deflate_piece_size;
constexpr std::size_t window_size = std::size_t{1} << 15;
constexpr unsigned most_deflate_threads = 2;

// One thread's deflate state with the piece it works on.
class PieceDeflater {
 public:
  PieceDeflater() = default;
  ~PieceDeflater() {
    if (started_) deflateEnd(&stream_);
  }
  PieceDeflater(const PieceDeflater&) = delete;
  PieceDeflater& operator=(const PieceDeflater&) = delete;

  std::span<Bytef> input() { return {input_.get(), piece_size}; }
  // The window that a following piece takes as its dictionary.
  std::span<const Bytef> window() const { return {input_.get() + piece_size - window_size, window_size}; }
  std::span<const Bytef> output() const { return {output_.get(), output_length_}; }
  uLong crc() const { return crc_; }

  // Deflates the first length bytes of the input afresh from the dictionary;
  // a zlib result. Unless last, the piece ends on a byte boundary.
  int deflate_piece(std::span<const Bytef> dictionary, std::size_t length, bool last) {
    int result = started_ ? deflateReset(&stream_)
                          : deflateInit2(&stream_, deflate_level, Z_DEFLATED, -MAX_WBITS, deflate_memory_level,
                                         Z_DEFAULT_STRATEGY);
    if (result != Z_OK) return result;
    if (!started_) {
      started_ = true;
      // Room for a piece that does not shrink, and its flush.
      output_capacity_ = deflateBound(&stream_, piece_size) + 64;
      output_ = std::make_unique_for_overwrite<Bytef[]>(output_capacity_);
    }
    // Longer lazy matches win back what the piece ends cost (a reset goes
    // back to the level's own lengths).
    deflateTune(&stream_, deflate_good_length, deflate_lazy_length, deflate_nice_length, deflate_chain_length);
    if (!dictionary.empty() &&
        (result = deflateSetDictionary(&stream_, dictionary.data(), static_cast<uInt>(dictionary.size()))) != Z_OK) {
      return result;
    }
    stream_.next_in = input_.get();
    stream_.avail_in = static_cast<uInt>(length);
    stream_.next_out = output_.get();
    stream_.avail_out = static_cast<uInt>(output_capacity_);
    result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
    output_length_ = output_capacity_ - stream_.avail_out;
    // The room is bound to hold the whole piece: what did not fit is a fault.
    if (result != (last ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0 || stream_.avail_out == 0) return Z_BUF_ERROR;
    crc_ = crc32_z(0, input_.get(), length);
    return Z_OK;
  }

 private:
  z_stream stream_{};
  bool started_ = false;
  std::unique_ptr<Bytef[]> input_ = std::make_unique_for_overwrite<Bytef[]>(piece_size);
  std::unique_ptr<Bytef[]> output_;
  std::size_t output_capacity_ = 0;
  std::size_t output_length_ = 0;
  uLong crc_ = 0;
};

// A new entry's data, deflated from its file as libzip reads it. libzip
// copies deflated data as it is, and takes the size and CRC reported once
// all is read.
class DeflatingSource {
 public:
  DeflatingSource(HostFiles& files, NewEntry& entry, std::uint64_t size, unsigned threads, HostTrouble& trouble)
      : files_(files),
        entry_(entry),
        declared_size_(size),
        threads_(std::clamp(threads, 1u, most_deflate_threads)),
        trouble_(trouble) {}
  DeflatingSource(const DeflatingSource&) = delete;
  DeflatingSource& operator=(const DeflatingSource&) = delete;

  static zip_int64_t serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) noexcept {
    auto& source = *static_cast<DeflatingSource*>(state);
    return answer_libzip(source.error_.get(), [&] { return source.handle(data, length, command); });
  }

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        deflaters_.clear();  // libzip may read the entry again: from the start
        read_ = written_ = 0;
        crc_ = crc32_z(0, nullptr, 0);
        input_end_ = finished_ = false;
        batch_ = serving_ = served_ = carried_ = 0;
        return 0;
      case ZIP_SOURCE_READ: return read(static_cast<Bytef*>(data), length);
      case ZIP_SOURCE_CLOSE:
        deflaters_.clear();  // their memory is not needed until the next entry
        return 0;
      case ZIP_SOURCE_FREE:  // the state belongs to the caller
        return 0;
      case ZIP_SOURCE_STAT: return stat(static_cast<zip_stat_t*>(data));
      case ZIP_SOURCE_ERROR: return zip_error_to_data(error_.get(), data, length);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: zip_error_set(error_.get(), ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  zip_int64_t read(Bytef* out, zip_uint64_t length) {
    std::size_t done = 0;
    while (done < length && !finished_) {
      if (serving_ == batch_) {
        if (input_end_) {
          finished_ = true;
          break;
        }
        if (deflate_batch() < 0) return -1;
        continue;
      }
      const auto piece = deflaters_[serving_]->output().subspan(served_);
      const std::size_t count = std::min<std::size_t>(piece.size(), length - done);
      std::copy_n(piece.data(), count, out + done);
      done += count;
      served_ += count;
      if (served_ == deflaters_[serving_]->output().size()) {
        ++serving_;
        served_ = 0;
      }
    }
    return static_cast<zip_int64_t>(done);
  }

  // Reads the next pieces, one for each thread, and deflates them at once.
  zip_int64_t deflate_batch() {
    if (deflaters_.empty()) {
      for (unsigned i = 0; i < threads_; ++i) deflaters_.push_back(std::make_unique<PieceDeflater>());
    }
    // The last piece's window goes before the first piece of this batch.
    if (batch_ > 0) {
      const auto window = deflaters_[batch_ - 1]->window();
      std::copy(window.begin(), window.end(), carry_.begin());
      carried_ = window_size;
    }
    std::array<std::size_t, most_deflate_threads> lengths{};
    batch_ = 0;
    while (batch_ < deflaters_.size() && !input_end_) {
      if (pending_signal() != 0)
        return trouble_.fail(error_.get(), ZIP_ER_READ, "cannot read " + entry_.name, interrupted);
      auto got = files_.read_at(entry_.file, deflaters_[batch_]->input(), static_cast<std::int64_t>(read_));
      if (!got.ok()) {
        return trouble_.fail(error_.get(), ZIP_ER_READ, "cannot read " + entry_.name, host_words(got.error()));
      }
      lengths[batch_] = got.value();
      read_ += lengths[batch_];
      input_end_ = lengths[batch_] < piece_size;
      ++batch_;
    }

    std::array<int, most_deflate_threads> results{};
    auto work = [&](std::size_t i) {
      const auto dictionary = i == 0 ? std::span<const Bytef>(carry_.data(), carried_) : deflaters_[i - 1]->window();
      // A helper thread must not end with an exception: that would end the
      // program.
      try {
        results[i] = deflaters_[i]->deflate_piece(dictionary, lengths[i], input_end_ && i + 1 == batch_);
      } catch (const std::bad_alloc&) {
        results[i] = Z_MEM_ERROR;
      }
    };
    {
      std::vector<std::jthread> helpers;
      for (std::size_t i = 1; i < batch_; ++i) {
        try {
          helpers.emplace_back(work, i);
        } catch (const std::system_error&) {
          work(i);  // no thread to be had: this one does it
        }
      }
      work(0);
    }
    for (std::size_t i = 0; i < batch_; ++i) {
      if (results[i] != Z_OK) {
        zip_error_set(error_.get(), results[i] == Z_MEM_ERROR ? ZIP_ER_MEMORY : ZIP_ER_INTERNAL, 0);
        return -1;
      }
      crc_ = crc32_combine(crc_, deflaters_[i]->crc(), static_cast<z_off_t>(lengths[i]));
      written_ += deflaters_[i]->output().size();
    }
    serving_ = served_ = 0;
    return 0;
  }

  zip_int64_t stat(zip_stat_t* status) const {
    zip_stat_init(status);
    status->comp_method = ZIP_CM_DEFLATE;
    status->mtime = entry_.modified;
    status->valid = ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME | ZIP_STAT_SIZE;
    // Before reading, the file's size as it was opened; afterwards, what
    // was read.
    status->size = declared_size_;
    if (finished_) {
      status->size = read_;
      status->comp_size = written_;
      status->crc = static_cast<zip_uint32_t>(crc_);
      status->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    }
    return sizeof(zip_stat_t);
  }

  HostFiles& files_;
  NewEntry& entry_;
  std::uint64_t declared_size_;
  unsigned threads_;
  HostTrouble& trouble_;
  ZipError error_;
  std::vector<std::unique_ptr<PieceDeflater>> deflaters_;
  std::array<Bytef, window_size> carry_{};
  std::size_t carried_ = 0;
  std::size_t batch_ = 0;    // pieces deflated in the batch
  std::size_t serving_ = 0;  // the piece whose output libzip reads now
  std::size_t served_ = 0;   // of its output
  bool input_end_ = false;
  bool finished_ = false;
  std::uint64_t read_ = 0;
  std::uint64_t written_ = 0;
  uLong crc_ = 0;
};

// The archive for libzip: read from the old archive's file, written into
// the new one's. Committing only marks the new file complete; the caller puts
// it in place.
class ArchiveFiles {
 public:
  ArchiveFiles(HostFiles& files, std::optional<HostHandle> old, std::uint64_t old_size, HostHandle out,
               HostTrouble& trouble)
      : files_(files), old_(old), old_size_(old_size), out_(out), trouble_(trouble) {}
  ArchiveFiles(const ArchiveFiles&) = delete;
  ArchiveFiles& operator=(const ArchiveFiles&) = delete;

  static zip_int64_t serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) noexcept {
    auto& files = *static_cast<ArchiveFiles*>(state);
    return answer_libzip(files.error_.get(), [&] { return files.handle(data, length, command); });
  }

  // Whether libzip wrote a new archive, or found it to have no entries.
  bool committed() const { return committed_; }
  bool removed() const { return removed_; }
  std::uint64_t written_size() const { return out_size_; }

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN: read_offset_ = 0; return 0;
      case ZIP_SOURCE_READ: {
        const std::span<unsigned char> into(static_cast<unsigned char*>(data), static_cast<std::size_t>(length));
        auto got = files_.read_at(*old_, into, static_cast<std::int64_t>(read_offset_));
        if (!got.ok())
          return trouble_.fail(error_.get(), ZIP_ER_READ, "cannot read the archive", host_words(got.error()));
        read_offset_ += got.value();
        return static_cast<zip_int64_t>(got.value());
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:            // the state belongs to the caller
      case ZIP_SOURCE_ROLLBACK_WRITE:  // the caller drops the new file
        return 0;
      case ZIP_SOURCE_REMOVE:  // an archive left without entries: the caller writes it
        removed_ = true;
        return 0;
      case ZIP_SOURCE_SEEK: return seek(read_offset_, old_size_, data, length);
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(read_offset_);
      case ZIP_SOURCE_STAT: {
        if (!old_) {  // libzip's sign for an archive still to be made
          zip_error_set(error_.get(), ZIP_ER_READ, ENOENT);
          return -1;
        }
        auto* status = static_cast<zip_stat_t*>(data);
        zip_stat_init(status);
        status->size = old_size_;
        status->valid = ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_BEGIN_WRITE: write_offset_ = out_size_ = 0; return 0;
      case ZIP_SOURCE_WRITE: {
        const std::span<const unsigned char> bytes(static_cast<const unsigned char*>(data),
                                                   static_cast<std::size_t>(length));
        if (auto words = write_fully(files_, out_, bytes, write_offset_)) {
          return trouble_.fail(error_.get(), ZIP_ER_WRITE, "cannot write the archive", *words);
        }
        write_offset_ += length;
        out_size_ = std::max(out_size_, write_offset_);
        return static_cast<zip_int64_t>(length);
      }
      case ZIP_SOURCE_SEEK_WRITE: return seek(write_offset_, out_size_, data, length);
      case ZIP_SOURCE_TELL_WRITE: return static_cast<zip_int64_t>(write_offset_);
      case ZIP_SOURCE_COMMIT_WRITE: committed_ = true; return 0;
      case ZIP_SOURCE_ERROR: return zip_error_to_data(error_.get(), data, length);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      default: zip_error_set(error_.get(), ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  zip_int64_t seek(std::uint64_t& offset, std::uint64_t size, void* data, zip_uint64_t length) {
    const zip_int64_t moved = zip_source_seek_compute_offset(offset, size, data, length, error_.get());
    if (moved < 0) return -1;
    offset = static_cast<std::uint64_t>(moved);
    return 0;
  }

  HostFiles& files_;
  std::optional<HostHandle> old_;
  std::uint64_t old_size_;
  std::uint64_t read_offset_ = 0;
  HostHandle out_;
  std::uint64_t write_offset_ = 0;
  std::uint64_t out_size_ = 0;
  bool committed_ = false;
  bool removed_ = false;
  HostTrouble& trouble_;
  ZipError error_;
};

// The host's reason when the host failed, else libzip's words for the error.
std::string error_text(zip_error_t* error, const HostTrouble& trouble) {
  if (zip_error_code_zip(error) == ZIP_ER_MEMORY) return std::string(failure_message(FailureKind::out_of_memory));
  if (!trouble.text.empty()) return trouble.text;
  return zip_error_strerror(error);
}

// Adds one entry, or replaces the entries of that name (every one equal to
// it ignoring case) with one in the place of the first, which then takes the
// new spelling.
bool put_entry(zip_t* archive, const std::string& name, SourcePointer data) {
  // DOS names are code page 437: stored as they are, without the UTF-8 flag.
  const zip_flags_t name_flags = ZIP_FL_ENC_CP437;
  const auto found = entries_of_name(
      static_cast<std::uint64_t>(zip_get_num_entries(archive, 0)),
      [&](std::uint64_t i) { return zip_get_name(archive, i, ZIP_FL_ENC_RAW); }, name);
  if (found.empty()) {
    if (zip_file_add(archive, name.c_str(), data.get(), name_flags) < 0) return false;
    data.release();  // the archive's now
    return true;
  }
  // The others go first, so that the kept one may take a spelling of theirs.
  for (auto other = found.begin() + 1; other != found.end(); ++other) {
    if (zip_delete(archive, *other) < 0) return false;
  }
  const zip_uint64_t at = found.front();
  if (zip_file_replace(archive, at, data.get(), 0) < 0) return false;
  data.release();
  const char* old_name = zip_get_name(archive, at, ZIP_FL_ENC_RAW);
  return (old_name != nullptr && name == old_name) || zip_file_rename(archive, at, name.c_str(), name_flags) == 0;
}

std::optional<std::string> copy_whole(HostFiles& files, HostHandle from, HostHandle to) {
  std::vector<unsigned char> piece(std::size_t{1} << 16);
  for (std::uint64_t offset = 0;;) {
    auto got = files.read_at(from, piece, static_cast<std::int64_t>(offset));
    if (!got.ok()) return "cannot read the archive: " + host_words(got.error());
    const std::size_t count = got.value();
    if (count == 0) return std::nullopt;
    if (auto words = write_fully(files, to, std::span(piece).first(count), offset)) {
      return "cannot write the archive: " + *words;
    }
    offset += count;
  }
}

// Gives the archive in file, size bytes long, the comment, byte for byte.
std::optional<std::string> put_comment(HostFiles& files, HostHandle file, std::uint64_t size,
                                       std::string_view comment) {
  std::string tail(size == 0 ? 0 : end_record_size, '\0');
  if (size != 0) {
    if (size < end_record_size) return "the archive does not end in a plain end record";
    auto got = files.read_at(file, {reinterpret_cast<unsigned char*>(tail.data()), tail.size()},
                             static_cast<std::int64_t>(size - end_record_size));
    if (!got.ok()) return "cannot read the new archive: " + host_words(got.error());
    if (got.value() != tail.size()) return "the archive does not end in a plain end record";
  }
  const auto record = end_record_with_comment(tail, comment);
  if (!record) return "the archive does not end in a plain end record";
  if (auto words = write_fully(files, file, bytes_of(*record), size - tail.size())) {
    return "cannot write the archive: " + *words;
  }
  return std::nullopt;
}

}  // namespace

std::variant<ArchiverCommand, std::string> parse_archiver_arguments(const std::vector<std::string>& arguments) {
  const std::string usage = "usage: pkzip [-a] zipfile file... | pkzip -z zipfile <comment";
  ArchiverCommand command;
  std::optional<ArchiverCommand::Action> chosen;
  std::size_t i = 0;
  // Only the known option words are options: a relative archive path may
  // well start with a dash.
  for (; i < arguments.size(); ++i) {
    const std::string option = ascii_lower(arguments[i]);
    ArchiverCommand::Action action{};
    if (option == "-a") {
      action = ArchiverCommand::Action::add;
    } else if (option == "-z") {
      action = ArchiverCommand::Action::set_comment;
    } else {
      break;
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

HostResult<std::string> read_comment(const ReadInput& input) {
  std::string text;
  std::array<unsigned char, 4096> chunk;
  // Reading stops as soon as the comment is complete: at an end-of-file mark
  // or once there is no room left.
  while (text.size() < longest_comment && text.find('\x1A') == std::string::npos) {
    auto got = input(chunk);
    if (!got.ok()) return got.error();
    const std::size_t count = got.value();
    if (count == 0) break;
    text.append(reinterpret_cast<const char*>(chunk.data()), count);
  }
  return std::string(comment_from_input(text));
}

bool comment_misleads_readers(std::string_view comment) {
  return comment.find(end_record_signature) != std::string_view::npos;
}

std::time_t within_dos_dates(std::int64_t seconds) {
  // libzip stores the local time; mktime fails where time_t ends sooner.
  std::tm first{};
  first.tm_year = 1980 - 1900;
  first.tm_mday = 1;
  first.tm_isdst = -1;
  std::tm last{};
  last.tm_year = 2107 - 1900;
  last.tm_mon = 11;
  last.tm_mday = 31;
  last.tm_hour = 23;
  last.tm_min = 59;
  last.tm_sec = 58;  // DOS times count in two seconds
  last.tm_isdst = -1;
  const std::int64_t low = std::mktime(&first);
  const std::time_t high_time = std::mktime(&last);
  const std::int64_t high = high_time == -1 ? std::numeric_limits<std::time_t>::max() : high_time;
  return static_cast<std::time_t>(std::clamp(seconds, low, high));
}

std::string entry_name(std::string_view host_path) {
  // A DOS name holds no separator of either kind: the name after either.
  return ascii_upper(host_name(host_path, HostSyntax::windows));
}

std::optional<std::string> end_record_with_comment(std::string_view tail, std::string_view comment) {
  if (comment.size() > longest_comment) return std::nullopt;
  std::string record(tail);
  if (record.empty()) record = end_record_bytes({});
  if (record.size() != end_record_size || !record.starts_with(end_record_signature) ||
      record[end_record_comment_length_at] != '\0' || record[end_record_comment_length_at + 1] != '\0') {
    return std::nullopt;
  }
  record[end_record_comment_length_at] = static_cast<char>(comment.size() & 0xFF);
  record[end_record_comment_length_at + 1] = static_cast<char>(comment.size() >> 8);
  record.append(comment);
  return record;
}

std::optional<std::string> write_updated_archive(HostFiles& host, std::optional<HostHandle> old,
                                                 std::vector<NewEntry>& entries,
                                                 const std::optional<std::string>& comment, unsigned threads,
                                                 HostHandle out) {
  HostTrouble trouble;
  std::uint64_t old_size = 0;
  if (old) {
    const auto length = host.length(*old);
    if (!length.ok()) return "cannot read the archive: " + host_words(length.error());
    old_size = static_cast<std::uint64_t>(length.value());
    // An empty file is an archive still to be made.
    if (old_size == 0) old.reset();
  }
  // The sources' states outlive the archive that reads them.
  std::vector<std::unique_ptr<DeflatingSource>> sources;
  ArchiveFiles files(host, old, old_size, out, trouble);

  ZipError error;
  SourcePointer source(zip_source_function_create(ArchiveFiles::serve, &files, error.get()));
  ArchivePointer archive(source ? zip_open_from_source(source.get(), ZIP_CREATE, error.get()) : nullptr);
  if (!archive) return error_text(error.get(), trouble);
  source.release();  // the archive's now

  auto failure = [&] { return error_text(zip_get_error(archive.get()), trouble); };
  for (NewEntry& entry : entries) {
    const auto length = host.length(entry.file);
    if (!length.ok()) return "cannot read " + entry.name + ": " + host_words(length.error());
    sources.push_back(
        std::make_unique<DeflatingSource>(host, entry, static_cast<std::uint64_t>(length.value()), threads, trouble));
    SourcePointer data(zip_source_function(archive.get(), DeflatingSource::serve, sources.back().get()));
    if (!data || !put_entry(archive.get(), entry.name, std::move(data))) return failure();
  }
  // libzip accepts only comments that read as ASCII or UTF-8, and would
  // refuse code page 437 art with its escape sequences. So the old comment is
  // removed here and the new one is put into the end record afterwards, byte
  // for byte. Without a new comment, the old one is kept as libzip read it.
  if (comment && zip_set_archive_comment(archive.get(), nullptr, 0) < 0) return failure();
  if (zip_close(archive.get()) < 0) return failure();
  archive.release();  // closed and freed

  // Unchanged, libzip writes nothing; an archive left without entries it
  // leaves to the caller.
  std::uint64_t size = files.written_size();
  if (!files.committed() && !files.removed() && old) {
    if (auto message = copy_whole(host, *old, out)) return message;
    size = old_size;
  }
  if (comment || size == 0) return put_comment(host, out, size, comment.value_or(""));
  return std::nullopt;
}

namespace {

struct OpenInput {
  OpenHostFile file;
  std::time_t modified = 0;
};

// A file named on the command line, opened to be read: never through a
// symbolic link in its last component, and a regular file as the handle
// tells, so that a FIFO or device is never waited on. No open file when it
// is missing and may be; else the message why it is refused.
std::variant<OpenInput, std::string> open_to_read(HostFiles& files, const ArchiveUpdate::File& file,
                                                  bool may_be_missing, std::string_view link_note) {
  const auto opened = files.open(file.host_path, OpenMode::read_existing, LastLink::refuse);
  if (!opened.ok()) {
    if (opened.error() == HostError::not_found && may_be_missing) return OpenInput{};
    if (opened.error() == HostError::link_refused)
      return file.name + ": is a symbolic link; " + std::string(link_note);
    // The host opens nothing else but a regular file (or the null device).
    if (opened.error() == HostError::device_unavailable) return file.name + ": is not a regular file";
    return file.name + ": " + host_words(opened.error());
  }
  OpenHostFile owned(files, opened.value());
  const auto status = files.handle_status(owned.get());
  if (!status.ok()) return file.name + ": " + host_words(status.error());
  if (status.value().kind != HostFiles::EntryKind::file) return file.name + ": is not a regular file";
  return OpenInput{std::move(owned), within_dos_dates(status.value().stamp.modified / 1'000'000'000)};
}

}  // namespace

std::optional<std::string> update_archive(HostFiles& files, const ArchiveUpdate& update) {
  const std::string& name = update.archive.name;
  if (update.comment && comment_misleads_readers(*update.comment)) {
    return name +
           ": the comment holds the end-of-archive signature PK\\5\\6, which makes common readers see "
           "an archive without entries; nothing changed";
  }
  auto opened = open_to_read(files, update.archive, !update.added.empty(), "left as it is");
  if (auto* message = std::get_if<std::string>(&opened)) return *message;
  OpenInput& old = std::get<OpenInput>(opened);

  std::vector<OpenInput> inputs;
  std::vector<NewEntry> entries;
  inputs.reserve(update.added.size());
  for (const ArchiveUpdate::File& file : update.added) {
    auto input = open_to_read(files, file, false, "not read");
    if (auto* message = std::get_if<std::string>(&input)) return *message;
    inputs.push_back(std::get<OpenInput>(std::move(input)));
    entries.push_back({entry_name(file.host_path), inputs.back().file.get(), inputs.back().modified});
  }

  const auto temporary = files.create_temporary(update.archive.host_path);
  if (!temporary.ok()) {
    if (temporary.error() == HostError::link_refused) return name + ": is a symbolic link; left as it is";
    return "cannot create a temporary file beside " + name + ": " + host_words(temporary.error());
  }
  OpenHostFile written(files, temporary.value());
  if (auto message = write_updated_archive(files, old.file.is_open() ? std::optional(old.file.get()) : std::nullopt,
                                           entries, update.comment, update.threads, written.get())) {
    return name + ": " + *message;
  }
  // Closed before the replacement: Windows replaces no file that is open.
  old.file.close();
  if (pending_signal() != 0) return name + ": " + std::string(interrupted);
  if (const HostError error = files.put_in_place(written.get(), update.archive.host_path); error != HostError::none) {
    return "cannot replace " + name + ": " + host_words(error);
  }
  if (const HostError error = written.close(); error != HostError::none) {
    return "cannot write " + name + ": " + host_words(error);
  }
  return std::nullopt;
}

}  // namespace zephlist
