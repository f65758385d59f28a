#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/files.h"

namespace zephlist::testing {

// Passes every call on to another HostFiles and records the opens, writes
// and closes.
class RecordingHostFiles : public HostFiles {
 public:
  explicit RecordingHostFiles(HostFiles& inner) : inner_(inner) {}

  struct Open {
    std::string host_path;
    OpenMode mode;
    std::optional<HostHandle> result;  // none when the open failed
  };
  struct Write {
    HostHandle file;
    std::size_t size;
    std::optional<std::int64_t> offset;  // none: at the end
  };
  std::vector<Open> opens;
  std::vector<Write> writes;
  std::vector<HostHandle> closes;

  // Empty when every handle that was opened was closed again, else how many.
  std::string unclosed() const;

  HostResult<HostHandle> open(const std::string& host_path, OpenMode mode, LastLink last_link) override;
  HostResult<std::size_t> read_at(HostHandle file, std::span<unsigned char> buffer, std::int64_t offset) override {
    return inner_.read_at(file, buffer, offset);
  }
  HostResult<std::size_t> write_at(HostHandle file, std::span<const unsigned char> bytes,
                                   std::int64_t offset) override;
  HostResult<std::size_t> append(HostHandle file, std::span<const unsigned char> bytes) override;
  HostResult<std::int64_t> length(HostHandle file) override { return inner_.length(file); }
  HostError shorten(HostHandle file, std::int64_t length) override { return inner_.shorten(file, length); }
  HostError close(HostHandle file) override;
  // Recorded as an open that creates or empties the file it replaces.
  HostResult<HostHandle> create_temporary(const std::string& host_path) override;
  HostError put_in_place(HostHandle temporary, const std::string& host_path) override {
    return inner_.put_in_place(temporary, host_path);
  }
  HostResult<Status> status(const std::string& host_path) override { return inner_.status(host_path); }
  HostResult<Status> handle_status(HostHandle file) override { return inner_.handle_status(file); }
  HostResult<std::vector<std::string>> list_directory(const std::string& host_path) override {
    return inner_.list_directory(host_path);
  }
  HostError remove(const std::string& host_path) override { return inner_.remove(host_path); }
  std::int64_t clock() override { return inner_.clock(); }
  std::int64_t file_size_limit() override { return inner_.file_size_limit(); }
  std::string null_device() const override { return inner_.null_device(); }

 private:
  HostFiles& inner_;
};

}  // namespace zephlist::testing
