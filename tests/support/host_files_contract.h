#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/files.h"

namespace zephlist::testing {

// A host file system to check against the contract of HostFiles: an empty
// directory root in it, and a way to make directories (which HostFiles does
// not offer).
struct ContractDisk {
  virtual ~ContractDisk() = default;
  virtual HostFiles& host() = 0;
  virtual std::string root() const = 0;
  virtual void make_directory(const std::string& host_path) = 0;
  // Whether a file open elsewhere can be replaced by putting a temporary
  // file in its place; where it cannot (Windows), that is refused as a
  // sharing violation.
  virtual bool replaces_open_files() const { return true; }
  // A new folder owned by folder_owner holding a symbolic link `name` to
  // target, owned by link_owner; false where this disk cannot make them
  // (Windows refuses links whoever made them; a POSIX run not as root
  // cannot give them owners).
  virtual bool make_owned_link(const std::string& /*folder*/, std::uint32_t /*folder_owner*/,
                               const std::string& /*name*/, const std::string& /*target*/,
                               std::uint32_t /*link_owner*/) {
    return false;
  }
  // The user the host's files run as, as the link rule sees it.
  virtual std::uint32_t run_user() const { return 0; }
};

struct ContractCase {
  const char* name;
  std::function<std::unique_ptr<ContractDisk>()> make;
};

// What the DOS file layer relies on from every HostFiles, run against the
// in-memory one and each host's body, so that tests on the in-memory one
// say something about the real host.
class HostFilesContract : public ::testing::TestWithParam<ContractCase> {
 protected:
  void SetUp() override { disk = GetParam().make(); }
  HostFiles& host() { return disk->host(); }
  std::string at(const std::string& relative) const { return disk->root() + "/" + relative; }
  // The file's bytes, written through the host; a failure fails the test.
  void write(const std::string& relative, std::string_view bytes);
  std::string read(const std::string& relative);
  HostHandle opened(const std::string& relative, OpenMode mode);

  std::unique_ptr<ContractDisk> disk;
};

std::string contract_case_name(const ::testing::TestParamInfo<ContractCase>& info);

}  // namespace zephlist::testing
