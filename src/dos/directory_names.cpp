/*
 * Resolves a DOS name to a host directory entry, asking the host for the exact spelling and
 * falling back on a per-directory map of folded names. find() gets that map from current(), which
 * reuses or relists it by stamp and clock; created() patches it after the program's own creation.
 * Both work on indexes_, keyed by the directory string as given.
 */
#include "dos/directory_names.h"

#include <limits>
#include <utility>

#include "dos/host_path.h"

namespace zephlist {

namespace {

// Limits for trusted_until, tested as now < trusted_until: with the largest value the stamp alone
// decides, with the smallest the test fails for every clock reading.
constexpr std::int64_t always = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min();

}  // namespace

std::optional<std::string> folded_dos_name(std::string_view host_name, HostSyntax syntax) {
  std::optional<std::string> dos_name = dos_name_of(host_name, syntax);
  if (dos_name) *dos_name = dos_name_lower(*dos_name);
  return dos_name;
}

// Keeps the first host spelling in byte order for each folded DOS name.
void DirectoryNames::add_name(Index& index, const std::string& host_name) const {
  std::optional<std::string> folded = folded_dos_name(host_name, syntax_);
  if (!folded) return;
  auto [entry, added] = index.first_by_folded.try_emplace(std::move(*folded), host_name);
  // Makes the result independent of listing order: of "readme" and "README", "README" stays, since
  // 'R' sorts before 'r'.
  if (!added && host_name < entry->second) entry->second = host_name;
}

std::variant<DirectoryNames::Entry, FailureKind> DirectoryNames::find(const std::string& directory,
                                                                      const std::string& name) {
  const std::string host_name = host_name_of(name, syntax_);
  const auto exact = host_.status(host_joined(directory, host_name, syntax_));
  if (!exact.ok()) return failure_from_host_error(exact.error(), Operation::open);
  if (exact.value().kind != HostFiles::EntryKind::none) return Entry{host_name, exact.value().kind};

  const auto index = current(directory);
  if (const FailureKind* kind = std::get_if<FailureKind>(&index)) return *kind;
  const auto& names = std::get<const Index*>(index)->first_by_folded;
  const auto match = names.find(dos_name_lower(name));
  if (match == names.end()) return Entry{host_name, HostFiles::EntryKind::none};
  return Entry{match->second, std::nullopt};
}

std::variant<const DirectoryNames::Index*, FailureKind> DirectoryNames::current(const std::string& directory) {
  // The clock before the stamp, the stamp before the listing: a change made
  // while the names are listed shows as a new stamp next time.
  const std::int64_t now = host_.clock();
  const auto status = host_.status(directory);
  if (!status.ok()) return failure_from_host_error(status.error(), Operation::open);
  const HostFiles::Stamp& stamp = status.value().stamp;

  const auto known = indexes_.find(directory);
  if (known != indexes_.end() && known->second.stamp == stamp && now < known->second.trusted_until) {
    return &known->second;
  }
  const auto listed = host_.list_directory(directory);
  if (!listed.ok()) {
    // The old names go too, so a failed listing leaves no stale index behind.
    if (known != indexes_.end()) indexes_.erase(known);
    return failure_from_host_error(listed.error(), Operation::open);
  }
  // An existing index keeps its own_stamp through a relisting; the comparison below relies on
  // that.
  Index& index = indexes_[directory];
  index.first_by_folded.clear();
  index.first_by_folded.reserve(listed.value().size());
  for (const std::string& entry : listed.value()) add_name(index, entry);
  index.stamp = stamp;
  index.listed_at = now;
  // With a change at 3 s, a listing at 5 s is a full tick later and qualifies; one at 4.9 s does
  // not.
  if (now - stamp.changed >= stamp_tick) {
    index.trusted_until = always;
  } else if (index.own_stamp == stamp) {
    index.trusted_until = now + stamp_tick;
  } else {
    index.trusted_until = never;
  }
  return &index;
}

std::optional<FailureKind> DirectoryNames::created(const std::string& directory, const std::string& name) {
  const auto known = indexes_.find(directory);
  if (known == indexes_.end()) return std::nullopt;
  const auto status = host_.status(directory);
  if (!status.ok()) {
    indexes_.erase(known);
    return failure_from_host_error(status.error(), Operation::open);
  }
  Index& index = known->second;
  add_name(index, name);
  // Taking over the new stamp keeps the program's own creation from looking like a foreign change,
  // which would force a relisting.
  index.stamp = index.own_stamp.emplace(status.value().stamp);
  // Counted from the listing, not the creation, so repeated creations cannot extend it: listed at
  // 10 s, the index expires at 12 s even if a file is created at 11.5 s.
  index.trusted_until = index.listed_at + stamp_tick;
  return std::nullopt;
}

}  // namespace zephlist
