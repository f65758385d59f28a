/*
 * Reads the process's surroundings: its environment variables as a map, a path with its links
 * resolved, and the working directory or a message saying why it is unknown.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/environment.h"

extern char** environ;

namespace zephlist {

std::map<std::string, std::string> host_environment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    // Split at the first equals sign, so A=b=c gives A the value b=c; of duplicate names the first
    // stays.
    if (equals != std::string_view::npos) environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

std::optional<std::string> host_real_path(const std::string& path) {
  // Given no buffer, realpath allocates the result with malloc, hence free as the deleter.
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (resolved == nullptr) return std::nullopt;
  return std::string(resolved.get());
}

const HostSyntax host_syntax = HostSyntax::posix;

WorkingDirectory host_working_directory() {
  std::string path(4096, '\0');
  // ERANGE means the buffer is too small: 4096 bytes become 8192, and so on.
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE)
      return {std::nullopt,
              std::string("zephlist: the working directory cannot be determined: ") + std::strerror(errno)};
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return {path, {}};
}

}  // namespace zephlist
