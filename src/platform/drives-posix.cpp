/*
 * Gathers this process's environment and working directory and turns them into the DOS drives.
 * host_drives first lets a DOSBox configuration add drive entries to the environment it is given,
 * then finds the working directory and hands both to drives_from_environment. Each step that can
 * fail returns a ready message in the variant's string alternative, and the first message ends the
 * work.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dosbox_conf.h"
#include "platform/drives.h"

extern char** environ;

namespace zephlist {

std::map<std::string, std::string> host_environment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    // Splits at the first equals sign, so A=b=c gives A the value b=c. Entries without one are
    // skipped, and emplace leaves an earlier entry of the same name in place.
    if (equals != std::string_view::npos) environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

namespace {

// The whole text of a file; nullopt with the host's reason in `error`.
std::optional<std::string> file_text(const std::string& path, int& error) {
  // unique_ptr does not call fclose on a null pointer, so a failed fopen needs no separate exit.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  std::string text;
  char buffer[4096];
  std::size_t count = 0;
  while (file && (count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, count);
  if (file && !std::ferror(file.get())) return text;
  // Read while the file is still open, since the fclose on return could change errno.
  error = errno;
  return std::nullopt;
}

// The environment with a ZEPHLIST_DRIVE_<L> entry added for each drive the
// DOSBox configuration named by ZEPHLIST_DOSBOX_CONF mounts, where none is set
// already; or the message when the configuration cannot be used.
std::variant<std::map<std::string, std::string>, std::string> with_dosbox_drives(
    std::map<std::string, std::string> environment) {
  const auto conf = environment.find("ZEPHLIST_DOSBOX_CONF");
  if (conf == environment.end() || conf->second.empty()) return environment;
  const std::string where = "zephlist: DOSBox configuration " + conf->second + " (ZEPHLIST_DOSBOX_CONF)";
  int error = 0;
  const std::optional<std::string> text = file_text(conf->second, error);
  if (!text) return where + " cannot be read: " + std::strerror(error);
  const auto home = environment.find("HOME");
  const auto mounts = dosbox_mounts(*text, home == environment.end() ? std::nullopt
                                                                                 : std::optional(home->second));
  if (const std::string* message = std::get_if<std::string>(&mounts)) return where + ", " + *message;
  for (const auto& [letter, folder] : std::get<DosboxMounts>(mounts)) {
    // Indexing creates an empty entry when there is none, so unset and empty variables are both
    // filled from the configuration, while a non-empty one wins over it.
    std::string& value = environment[std::string("ZEPHLIST_DRIVE_") + letter];
    if (value.empty()) value = folder;
  }
  return environment;
}

}  // namespace

std::variant<Drives, std::string> host_drives(const std::map<std::string, std::string>& given) {
  const auto environment = with_dosbox_drives(given);
  if (const std::string* message = std::get_if<std::string>(&environment)) return *message;
  std::string path(4096, '\0');
  // ERANGE means the buffer was too small, so it doubles, 4096 to 8192 and so on; other errors end
  // with a message.
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return std::string("zephlist: the working directory cannot be determined: ") + std::strerror(errno);
    path.resize(path.size() * 2);
  }
  // Cuts off the unused rest of the buffer, which would otherwise stay in the path as NUL bytes.
  path.resize(path.find('\0'));
  return drives_from_environment(std::get<0>(environment), path);
}

}  // namespace zephlist
