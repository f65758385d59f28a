/*
 * Models a disk as maps keyed by absolute path, where a file's bytes sit in a shared string that
 * names, open handles and flush records can all point to. An override that creates or replaces a
 * name resolves its links, then rejects directories and unusable parents, before it changes the
 * maps. Reads and writes go by handle straight to the shared string and do not look at a path
 * again. The flushed maps lag behind the live ones until write_file or put_in_place brings them up
 * to date, and after_power_cut builds a second disk from them. The set-up methods take paths as
 * they stand, without following links.
 */
#include "support/memory_host_files.h"

#include <algorithm>

#include "dos/host_path.h"
#include "host/link_rule.h"

namespace zephlist::testing {

namespace {

// An empty folder part becomes "/", the key the root is stored under, so code that climbs with
// parent_of can stop by comparing with "/".
std::string parent_of(const std::string& path) {
  const std::string_view folder = host_folder(path, HostSyntax::posix);
  return folder.empty() ? "/" : std::string(folder);
}

}  // namespace

// The owner is recorded before the early return, so calling this on an existing directory changes
// its owner. An owner of 0 records nothing and leaves an earlier owner in place.
void MemoryHostFiles::make_directory(const std::string& path, std::uint32_t owner) {
  if (owner != 0) owners_[path] = owner;
  if (path.empty() || path == "/" || directories_.contains(path)) return;
  // Recurses up to the first directory that exists. The parent must be there before touch_parent
  // below, which passes over a parent it cannot find.
  make_directory(parent_of(path));
  directories_.emplace(path, Stamp{clock_, clock_, 1, next_node_++});
  touch_parent(path);
}

void MemoryHostFiles::make_link(const std::string& path, const std::string& target, std::uint32_t owner) {
  make_directory(parent_of(path));
  links_[path] = {target, owner};
  touch_parent(path);
}

// Moves one component at a time from rest to done. When done plus the component is a link, its
// target goes in front of what is left and the walk starts again from the root, so links inside
// the target are found too. With /a linked to /x/y, the path /a/b becomes rest = /x/y/b with done
// empty, and ends as /x/y/b. Components that do not exist pass through unchanged; finding out
// whether the result exists is up to the caller.
HostResult<std::string> MemoryHostFiles::resolved(const std::string& path, bool follow_last) const {
  constexpr std::uint32_t run_user = 0;
  std::string done;  // the folders resolved so far
  std::string rest = path;
  for (int links = 0; !rest.empty();) {
    const std::size_t slash = rest.find('/', 1);
    const std::string component = rest.substr(0, slash);  // with its leading '/'
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    const auto link = links_.find(done + component);
    // rest is already cut here, so an empty rest means this is the last component, which stays a
    // link unless the caller wants it followed.
    if (link == links_.end() || (rest.empty() && !follow_last)) {
      done += component;
      continue;
    }
    // The rule looks at the owner of the folder holding the link, which is done before the
    // component is added; an empty done stands for the root.
    const auto folder_owner = owners_.find(done.empty() ? "/" : done);
    if (!link_may_be_followed(link->second.owner, folder_owner == owners_.end() ? 0 : folder_owner->second, run_user))
      return HostError::link_refused;
    // Ends a cycle of links: 40 may be followed, the 41st gives path_not_found.
    if (++links > 40) return HostError::path_not_found;
    rest = link->second.target + rest;
    done.clear();
  }
  return done.empty() ? std::string("/") : done;
}

// Does nothing when the parent is not in directories_.
void MemoryHostFiles::touch_parent(const std::string& path) {
  const auto parent = directories_.find(parent_of(path));
  if (parent != directories_.end()) parent->second.modified = parent->second.changed = clock_;
}

void MemoryHostFiles::write_file(const std::string& path, std::string_view bytes) {
  make_directory(parent_of(path));
  // The subscript makes a null entry for a new name, which is how a new file is told from an
  // existing one. Only a new name changes the parent's stamp.
  Bytes& file = files_[path];
  if (file == nullptr) {
    file = std::make_shared<std::string>();
    touch_parent(path);
  }
  file->assign(bytes);  // in place, as another program writing it would
  flushed_names_[path] = file;
  // The key is a shared pointer, so the entry keeps the string alive and no later file can get the
  // same address and pick up these flushed bytes.
  flushed_bytes_[file] = *file;
}

void MemoryHostFiles::flush_directory(const std::string& directory) {
  // Old entries go first, so that names removed since the last flush do not come back after a
  // power cut. Only direct children match: flushing /a leaves /a/b/c alone, as its parent is /a/b.
  std::erase_if(flushed_names_, [&](const auto& entry) { return parent_of(entry.first) == directory; });
  for (const auto& [path, bytes] : files_) {
    if (parent_of(path) == directory) flushed_names_[path] = bytes;
  }
}

// Starts from the flushed names and gives each its flushed bytes, copied into new strings so that
// writes on one disk do not show on the other. A name can be flushed without its bytes, when
// put_in_place flushes the directory for a neighbouring file; that file comes back empty. The node
// counter is carried over so that new directories do not repeat a number.
MemoryHostFiles MemoryHostFiles::after_power_cut() const {
  MemoryHostFiles disk;
  disk.directories_ = directories_;
  disk.clock_ = clock_;
  disk.next_node_ = next_node_;
  for (const auto& [path, bytes] : flushed_names_) {
    const auto flushed = flushed_bytes_.find(bytes);
    auto file = std::make_shared<std::string>(flushed == flushed_bytes_.end() ? std::string() : flushed->second);
    disk.files_[path] = file;
    disk.flushed_names_[path] = file;
    disk.flushed_bytes_[file] = *file;
  }
  return disk;
}

std::string MemoryHostFiles::read_file(const std::string& path) const {
  const auto file = files_.find(path);
  return file == files_.end() ? std::string() : *file->second;
}

bool MemoryHostFiles::exists(const std::string& path) const {
  return files_.contains(path) || directories_.contains(path);
}

std::map<std::string, std::string> MemoryHostFiles::files_below(const std::string& directory) const {
  std::map<std::string, std::string> below;
  // The closing slash keeps /ab/x out of the files below /a.
  const std::string prefix = directory + "/";
  for (const auto& [path, bytes] : files_) {
    if (path.starts_with(prefix)) below.emplace(path.substr(prefix.size()), *bytes);
  }
  return below;
}

// Climbs the whole way to the root before looking at the direct parent, so a file anywhere on the
// way wins over a missing directory. With a file at /a, the path /a/b/c gives path_not_found
// although /a/b is missing as well.
HostError MemoryHostFiles::parent_error(const std::string& path) const {
  for (std::string parent = parent_of(path);; parent = parent_of(parent)) {
    if (files_.contains(parent)) return HostError::path_not_found;
    if (parent == "/") break;
  }
  return directories_.contains(parent_of(path)) ? HostError::none : HostError::not_found;
}

// The pointer leads into handles_ and holds until that handle is closed; opening others does not
// move it.
MemoryHostFiles::Handle* MemoryHostFiles::find(HostHandle file) {
  const auto handle = handles_.find(static_cast<std::intptr_t>(file));
  return handle == handles_.end() ? nullptr : &handle->second;
}

// Resolves the path twice: first up to the last component, to learn whether the name itself is a
// link, then as last_link asks, to reach the file. The null device skips all of this and gets a
// handle with null bytes, which the other methods test for.
HostResult<HostHandle> MemoryHostFiles::open(const std::string& given, OpenMode mode, LastLink last_link) {
  const bool reads = mode != OpenMode::create_anew;
  const bool writes = mode == OpenMode::create_anew || mode == OpenMode::read_write;
  Bytes bytes;
  if (given != null_device()) {
    const auto named = resolved(given, LastLink::refuse);
    if (!named.ok()) return named.error();
    const bool through_link = links_.contains(named.value());
    if (through_link && last_link == LastLink::refuse) return HostError::link_refused;
    if (through_link && mode == OpenMode::create_new) return HostError::access_denied;  // a link is there
    const auto found = resolved(given, last_link);
    if (!found.ok()) return found.error();
    const std::string& host_path = found.value();
    // No file is created through a link: a dangling one creates nothing.
    if (through_link && mode != OpenMode::read_existing && !files_.contains(host_path)) return HostError::link_refused;
    if (directories_.contains(host_path)) return HostError::access_denied;
    if (const HostError error = parent_error(host_path); error != HostError::none) return error;
    // Adds a null entry when the name is missing. The checks above come first so that their errors
    // leave no such entry behind, and the read_existing branch below erases it again, since other
    // methods dereference what they find in files_.
    Bytes& file = files_[host_path];
    const bool existed = file != nullptr;
    if (!existed && mode == OpenMode::read_existing) {
      files_.erase(host_path);
      return HostError::not_found;
    }
    if (existed && mode == OpenMode::create_new) return HostError::access_denied;
    if (!existed) {
      file = std::make_shared<std::string>();
      touch_parent(host_path);
    }
    // Handles already open keep the old string as well, and so does flushed_names_, so a power cut
    // before the next flush brings the old contents back.
    if (mode == OpenMode::create_anew) file = std::make_shared<std::string>();  // other names keep the old bytes
    bytes = file;
  }
  const std::intptr_t id = next_handle_++;
  handles_.emplace(id, Handle{bytes, reads, writes});
  return static_cast<HostHandle>(id);
}

HostResult<std::size_t> MemoryHostFiles::read_at(HostHandle file, std::span<unsigned char> buffer,
                                                 std::int64_t offset) {
  const Handle* handle = find(file);
  if (handle == nullptr || !handle->readable) return HostError::other;
  // The null device and any offset at or past the end read as zero bytes, which is not an error.
  if (handle->bytes == nullptr || offset >= static_cast<std::int64_t>(handle->bytes->size())) return std::size_t{0};
  // Cut to what is left of the file: 10 bytes read from offset 8 into a buffer of 4 give a count
  // of 2.
  const std::size_t count = std::min(buffer.size(), handle->bytes->size() - static_cast<std::size_t>(offset));
  std::copy_n(handle->bytes->begin() + offset, count, buffer.begin());
  return count;
}

// With a limit of 100, 20 bytes at offset 90 are cut to the first 10, and at offset 100 they fail
// with no_space. An empty write passes at any offset.
HostResult<std::span<const unsigned char>> MemoryHostFiles::within_limit(std::span<const unsigned char> bytes,
                                                                         std::int64_t offset) const {
  if (bytes.empty() || offset + static_cast<std::int64_t>(bytes.size()) <= size_limit_) return bytes;
  if (offset >= size_limit_) return HostError::no_space;
  return bytes.first(static_cast<std::size_t>(size_limit_ - offset));
}

HostResult<std::size_t> MemoryHostFiles::write_at(HostHandle file, std::span<const unsigned char> whole,
                                                  std::int64_t offset) {
  const Handle* handle = find(file);
  if (handle == nullptr || !handle->writable) return HostError::other;
  // The null device reports everything as written, and the size limit does not apply to it.
  if (handle->bytes == nullptr) return whole.size();
  std::string& content = *handle->bytes;
  // Asked before the contents grow, so a write refused for space changes nothing.
  const auto allowed = within_limit(whole, offset);
  if (!allowed.ok()) return allowed.error();
  const std::span<const unsigned char> bytes = allowed.value();
  const auto start = static_cast<std::size_t>(offset);
  // Fills a gap with zeros: 3 bytes at offset 8 of a 5-byte file make it 11 long, with zeros at 5
  // to 7.
  if (content.size() < start + bytes.size()) content.resize(start + bytes.size(), '\0');
  std::copy(bytes.begin(), bytes.end(), content.begin() + offset);
  return bytes.size();
}

// The offset is the current end of the file, taken at each call, so bytes added through another
// handle are not overwritten. The count returned can be smaller than asked when the limit cuts the
// write.
HostResult<std::size_t> MemoryHostFiles::append(HostHandle file, std::span<const unsigned char> bytes) {
  const Handle* handle = find(file);
  if (handle == nullptr || !handle->writable) return HostError::other;
  if (handle->bytes == nullptr) return bytes.size();
  const auto allowed = within_limit(bytes, static_cast<std::int64_t>(handle->bytes->size()));
  if (!allowed.ok()) return allowed.error();
  handle->bytes->append(allowed.value().begin(), allowed.value().end());
  return allowed.value().size();
}

HostResult<std::int64_t> MemoryHostFiles::length(HostHandle file) {
  const Handle* handle = find(file);
  if (handle == nullptr) return HostError::other;
  return handle->bytes == nullptr ? 0 : static_cast<std::int64_t>(handle->bytes->size());
}

HostError MemoryHostFiles::shorten(HostHandle file, std::int64_t length) {
  const Handle* handle = find(file);
  if (handle == nullptr || !handle->writable) return HostError::other;
  // Resized in place, so every handle sharing the string sees the new length.
  if (handle->bytes != nullptr) handle->bytes->resize(static_cast<std::size_t>(length), '\0');
  return HostError::none;
}

HostError MemoryHostFiles::close(HostHandle file) {
  // A temporary not yet put in place is held by its handle alone, so closing it discards the bytes
  // and leaves no name behind.
  temporaries_.erase(static_cast<std::intptr_t>(file));
  return handles_.erase(static_cast<std::intptr_t>(file)) == 1 ? HostError::none : HostError::other;
}

// Checks the destination early but adds nothing to files_; the path is not remembered, and
// put_in_place takes it again.
HostResult<HostHandle> MemoryHostFiles::create_temporary(const std::string& given) {
  const auto found = resolved(given, LastLink::refuse);
  if (!found.ok()) return found.error();
  const std::string& host_path = found.value();
  if (links_.contains(host_path)) return HostError::link_refused;
  if (directories_.contains(host_path)) return HostError::access_denied;
  if (const HostError error = parent_error(host_path); error != HostError::none) return error;
  const std::intptr_t id = next_handle_++;
  handles_.emplace(id, Handle{std::make_shared<std::string>(), true, true});
  temporaries_.insert(id);
  return static_cast<HostHandle>(id);
}

// Works once per temporary: after success the id leaves temporaries_ and a second call gives
// HostError::other. An error leaves the temporary as it was, so the caller can try again or close
// it. The handle stays open on the same bytes afterwards, but what it writes then is not flushed.
HostError MemoryHostFiles::put_in_place(HostHandle temporary, const std::string& given) {
  const auto id = static_cast<std::intptr_t>(temporary);
  if (!temporaries_.contains(id)) return HostError::other;
  const auto found = resolved(given, LastLink::refuse);
  if (!found.ok()) return found.error();
  const std::string& host_path = found.value();
  if (directories_.contains(host_path)) return HostError::access_denied;
  if (const HostError error = parent_error(host_path); error != HostError::none) return error;
  const Bytes& bytes = handles_.at(id).bytes;
  flushed_bytes_[bytes] = *bytes;
  touch_parent(host_path);
  files_[host_path] = bytes;
  temporaries_.erase(id);
  // Has to follow the change to files_, from which it copies the names; done earlier, a power cut
  // would still leave the old file.
  flush_directory(parent_of(host_path));
  return HostError::none;
}

// A missing entry is not an error: it gives a default Status, also when its parent directory is
// missing or a link leads nowhere. Only a file on the way is reported as path_not_found.
HostResult<HostFiles::Status> MemoryHostFiles::status(const std::string& given) {
  const auto found = resolved(given, LastLink::follow);
  if (!found.ok()) return found.error();
  const std::string& host_path = found.value();
  if (files_.contains(host_path)) return Status{EntryKind::file, {}, 1};
  if (const auto directory = directories_.find(host_path); directory != directories_.end())
    return Status{EntryKind::directory, directory->second};
  if (parent_error(host_path) == HostError::path_not_found) return HostError::path_not_found;
  return Status{};
}

HostResult<HostFiles::Status> MemoryHostFiles::handle_status(HostHandle file) {
  const Handle* handle = find(file);
  if (handle == nullptr) return HostError::other;
  // Files keep no stamps of their own, as status() says of them.
  return Status{handle->bytes == nullptr ? EntryKind::other : EntryKind::file, {}, 1};
}

HostResult<std::vector<std::string>> MemoryHostFiles::list_directory(const std::string& given) {
  const auto found = resolved(given, LastLink::follow);
  if (!found.ok()) return found.error();
  const std::string& host_path = found.value();
  if (files_.contains(host_path)) return HostError::path_not_found;
  if (!directories_.contains(host_path)) return HostError::not_found;
  std::vector<std::string> names;
  const std::string prefix = host_path == "/" ? "/" : host_path + "/";
  // Takes direct children only: with the prefix /a/, the path /a/b gives b and /a/b/c is passed
  // over. The size test keeps the root out of its own listing.
  auto add_children = [&](const std::string& path) {
    if (path.size() > prefix.size() && path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
      names.push_back(path.substr(prefix.size()));
  };
  for (const auto& [path, bytes] : files_) add_children(path);
  for (const auto& [path, stamp] : directories_) add_children(path);
  for (const auto& [path, link] : links_) add_children(path);
  // Each map is in order by itself, but the names come from three of them.
  std::sort(names.begin(), names.end());
  return names;
}

HostError MemoryHostFiles::remove(const std::string& given) {
  const auto found = resolved(given, LastLink::refuse);
  if (!found.ok()) return found.error();
  const std::string& host_path = found.value();
  // Erases the link itself and leaves its target alone, which is why the path is resolved without
  // its last link.
  if (links_.erase(host_path) == 1) {
    touch_parent(host_path);
    return HostError::none;
  }
  if (directories_.contains(host_path)) return HostError::access_denied;
  if (const HostError error = parent_error(host_path); error != HostError::none) return error;
  // Drops the name only. Open handles hold the string, and flushed_names_ still has the file, so
  // it returns after a power cut unless its directory is flushed first.
  if (files_.erase(host_path) == 0) return HostError::not_found;
  touch_parent(host_path);
  return HostError::none;
}


}  // namespace zephlist::testing
