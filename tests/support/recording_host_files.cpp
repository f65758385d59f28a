/*
 * Logs opens, writes and closes in call order while another HostFiles does the work, so that a
 * test can look at them afterwards or ask unclosed() whether handles and closes balance.
 */
#include "support/recording_host_files.h"

#include <set>

namespace zephlist::testing {

HostResult<HostHandle> RecordingHostFiles::open(const std::string& host_path, OpenMode mode, LastLink last_link) {
  auto result = inner_.open(host_path, mode, last_link);
  // Logged after the call because the entry needs its result; failed opens are kept, without a
  // handle.
  opens.push_back({host_path, mode, result.ok() ? std::optional(result.value()) : std::nullopt});
  return result;
}

HostResult<HostHandle> RecordingHostFiles::create_temporary(const std::string& host_path) {
  auto result = inner_.create_temporary(host_path);
  opens.push_back({host_path, OpenMode::create_anew, result.ok() ? std::optional(result.value()) : std::nullopt});
  return result;
}

HostResult<std::size_t> RecordingHostFiles::write_at(HostHandle file, std::span<const unsigned char> bytes,
                                                     std::int64_t offset) {
  // Logged before the call, so the size is what was asked for, even if the write then fails.
  writes.push_back({file, bytes.size(), offset});
  return inner_.write_at(file, bytes, offset);
}

HostResult<std::size_t> RecordingHostFiles::append(HostHandle file, std::span<const unsigned char> bytes) {
  writes.push_back({file, bytes.size(), std::nullopt});
  return inner_.append(file, bytes);
}

HostError RecordingHostFiles::close(HostHandle file) {
  closes.push_back(file);
  return inner_.close(file);
}

std::string RecordingHostFiles::unclosed() const {
  // Counts repeats, since a host may give out the same handle value again after a close.
  std::multiset<HostHandle> opened;
  for (const Open& open : opens)
    if (open.result) opened.insert(*open.result);
  const std::multiset<HostHandle> closed(closes.begin(), closes.end());
  if (opened == closed) return {};
  return std::to_string(opened.size()) + " opened, " + std::to_string(closed.size()) + " closed";
}

}  // namespace zephlist::testing
