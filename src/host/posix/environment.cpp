/*
 * Collects what drive mapping needs from the POSIX host: the environment, resolved paths and the
 * working directory. host_drives passes the given variables through with_dosbox_drives and hands
 * the result, with the working directory, to drives_from_environment. A failure at any step comes
 * back as a message in place of the drives.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dos/dosbox_conf.h"
#include "dos/drives.h"
#include "host/environment.h"

extern char** environ;

namespace zephlist {

std::map<std::string, std::string> host_environment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    // Only the first equals sign separates: "A=b=c" gives A the value "b=c". Of duplicate names
    // the first stays.
    if (equals != std::string_view::npos) environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

std::optional<std::string> host_real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so free must release it.
  const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (resolved == nullptr) return std::nullopt;
  return std::string(resolved.get());
}

const HostSyntax host_syntax = HostSyntax::posix;

std::variant<Drives, std::string> host_drives(const std::map<std::string, std::string>& given) {
  const auto environment = with_dosbox_drives(given, host_syntax);
  if (const std::string* message = std::get_if<std::string>(&environment)) return *message;
  std::string path(4096, '\0');
  // ERANGE means the path did not fit; the buffer doubles, 4096 to 8192 and so on, until it does.
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE)
      return std::string("zephlist: the working directory cannot be determined: ") + std::strerror(errno);
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return drives_from_environment(std::get<0>(environment), path, host_syntax);
}

}  // namespace zephlist
