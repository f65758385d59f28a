#include "dos/dosbox_conf.h"

#include <cctype>
#include <vector>

#include "dos/ascii_case.h"
#include "dos/console.h"
#include "dos/console_device.h"
#include "host/files.h"

namespace zephlist {

namespace {

// A real configuration is a few KiB; a larger file is no configuration.
constexpr std::size_t largest_conf = 64 * 1024;

// Text for a message to the sysop: control bytes as the transcript shows them.
std::string shown(std::string_view text) {
  std::string result;
  in_caret_notation(text, [&](std::string_view piece) { result += piece; });
  return result;
}

// A configuration line as a message quotes it: shown, and cut to a screen's width.
std::string quoted_line(std::string_view line) {
  std::string result;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const std::string piece = shown(line.substr(at, 1));
    if (result.size() + piece.size() > static_cast<std::size_t>(Screen::columns)) break;
    result += piece;
  }
  return result;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The words of a command line as DOSBox splits them: a word that starts with
// a double quote runs to the next one, which is dropped with it. nullopt when
// a quote is left open.
std::optional<std::vector<std::string>> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (is_blank(line[at])) {
      ++at;
    } else if (line[at] == '"') {
      const std::size_t end = line.find('"', at + 1);
      if (end == std::string_view::npos) return std::nullopt;
      words.emplace_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      std::size_t end = at;
      while (end < line.size() && !is_blank(line[end])) ++end;
      words.emplace_back(line.substr(at, end - at));
      at = end;
    }
  }
  return words;
}

// What one `mount` line asks for.
struct MountLine {
  bool unmount = false;
  char letter = 0;
  // The folder for a writable mount, nullopt for one the program cannot write.
  std::optional<std::string> folder;
};

std::optional<char> drive_letter(std::string_view word) {
  if (word.size() == 2 && word[1] == ':') word.remove_suffix(1);
  if (word.size() != 1 || !std::isalpha(static_cast<unsigned char>(word[0]))) return std::nullopt;
  return ascii_upper(word[0]);
}

// A `mount` line's arguments as a MountLine; nullopt for the bare `mount` and
// `mount -cd`, which only list drives; the reason when the line cannot be used.
std::variant<std::optional<MountLine>, std::string> mount_line(const std::vector<std::string>& args,
                                                               const std::optional<std::string>& home,
                                                               HostSyntax syntax) {
  if (args.empty() || (args.size() == 1 && ascii_lower(args[0]) == "-cd")) return std::nullopt;
  MountLine mount;
  std::string type = "dir";
  bool read_only = false;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].size() < 2 || args[i].front() != '-') {
      positional.push_back(args[i]);
      continue;
    }
    const std::string option = ascii_lower(args[i]);
    if (option == "-t" || option == "-size" || option == "-freesize" || option == "-label" || option == "-usecd") {
      if (++i == args.size()) return "option " + args[i - 1] + " without its value";
      if (option == "-t") type = ascii_lower(args[i]);
    } else if (option == "-u") {
      mount.unmount = true;
    } else if (option == "-ro") {
      read_only = true;
    } else if (option != "-ioctl" && option != "-ioctl_dx" && option != "-ioctl_dio" && option != "-ioctl_mci" &&
               option != "-noioctl" && option != "-aspi") {
      return "unknown option " + args[i];
    }
  }

  if (positional.empty()) return std::string("no drive letter");
  const std::optional<char> letter = drive_letter(positional[0]);
  if (!letter) return positional[0] + " is not a drive letter";
  mount.letter = *letter;
  if (mount.unmount) {
    if (positional.size() > 1) return std::string("mount -u takes only the drive letter");
    return mount;
  }
  if (positional.size() == 1) return std::string("no folder after the drive letter");
  if (positional.size() > 2) return std::string("more than one folder (put a folder holding blanks in double quotes)");

  std::string folder = positional[1];
  if (folder == "~" || folder.starts_with("~/") || (syntax == HostSyntax::windows && folder.starts_with("~\\"))) {
    if (!home) return std::string("~ names the home folder, but HOME is not set");
    folder = *home + folder.substr(1);
  } else if (folder.starts_with("~")) {
    return std::string("~name is not supported (write the folder in full)");
  }
  if (!is_absolute_host_path(folder, syntax))
    return std::string("relative folder (DOSBox takes it from where it was started; write it in full)");

  if (type == "overlay") return std::string("overlay mounts are not supported");
  if (type != "dir" && type != "floppy" && type != "cdrom" && type != "iso") return "unknown mount type " + type;
  if (type != "cdrom" && type != "iso" && !read_only) mount.folder = folder;
  return mount;
}

}  // namespace

std::variant<DosboxMounts, std::string> dosbox_mounts(std::string_view text, const std::optional<std::string>& home,
                                                      HostSyntax syntax) {
  // Every letter mounted so far; nullopt for a mount the program cannot write.
  std::map<char, std::optional<std::string>> mounted;
  bool in_autoexec = false;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#' || line.front() == '%') continue;
    if (line.front() == '[') {
      in_autoexec = ascii_lower(line.substr(1, line.find(']') - 1)) == "autoexec";
      continue;
    }
    if (!in_autoexec) continue;

    const std::string_view command = line.substr(0, line.find_first_of(" \t"));
    if (ascii_lower(command.starts_with('@') ? command.substr(1) : command) != "mount") continue;
    const auto fail = [&](const std::string& reason) {
      return "line " + std::to_string(number) + ": " + reason + ": " + quoted_line(line);
    };
    auto words = words_of(line.substr(command.size()));
    if (!words) return fail("a double quote is not closed");
    auto parsed = mount_line(*words, home, syntax);
    if (const std::string* reason = std::get_if<std::string>(&parsed)) return fail(*reason);
    const std::optional<MountLine>& mount = std::get<std::optional<MountLine>>(parsed);
    if (!mount) continue;
    if (mount->unmount) {
      mounted.erase(mount->letter);
    } else {
      mounted.emplace(mount->letter, mount->folder);
    }
  }

  DosboxMounts mounts;
  for (const auto& [letter, folder] : mounted) {
    if (folder) mounts.emplace(letter, *folder);
  }
  return mounts;
}

// The environment with a ZEPHLIST_DRIVE_<L> entry added for each drive the
// DOSBox configuration named by ZEPHLIST_DOSBOX_CONF mounts, where none is set
// already; or the message when the configuration cannot be used.
std::variant<std::map<std::string, std::string>, std::string> with_dosbox_drives(
    std::map<std::string, std::string> environment, HostSyntax syntax) {
  const auto conf = environment.find("ZEPHLIST_DOSBOX_CONF");
  if (conf == environment.end() || conf->second.empty()) return environment;
  const std::string where = "zephlist: DOSBox configuration " + conf->second + " (ZEPHLIST_DOSBOX_CONF)";
  std::string reason;
  const std::optional<std::string> text = read_settings_file(conf->second, largest_conf, reason);
  if (!text) return shown(where + " cannot be read: " + reason);
  auto home = environment.find("HOME");
  if (home == environment.end() && syntax == HostSyntax::windows) home = environment.find("USERPROFILE");
  const auto mounts =
      dosbox_mounts(*text, home == environment.end() ? std::nullopt : std::optional(home->second), syntax);
  if (const std::string* message = std::get_if<std::string>(&mounts)) return shown(where + ", " + *message);
  for (const auto& [letter, folder] : std::get<DosboxMounts>(mounts)) {
    std::string& value = environment[std::string("ZEPHLIST_DRIVE_") + letter];
    if (value.empty()) value = folder;
  }
  return environment;
}

}  // namespace zephlist
