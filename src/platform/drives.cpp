/*
 * Works out which host directory each DOS drive stands for and where the working directory lies
 * among them. Paths are first normalised to one slash before each component and none at the end,
 * with the host root as an empty string; contains and depth rely on that form. The drive roots are
 * filled in first, then the deepest one holding the working directory becomes the current drive,
 * and the components left below it become the current directory.
 */
#include "platform/drives.h"

namespace zephlist {

namespace {

// The components of a host path with "." and ".." applied.
std::vector<std::string> components_of(const std::string& path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  // The bound includes the size itself so that the piece after the last slash is handled; when
  // that piece is empty it is dropped below.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (component == "..") {
      // A ".." at the root has nothing to remove and is ignored, so /../a becomes /a.
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  return components;
}

// "/a//b/./c/../d/" as "/a/b/d"; the host root as "".
std::string normalised(const std::string& path) {
  std::string result;
  for (const std::string& component : components_of(path)) result += '/' + component;
  return result;
}

// A mapping's host directory: relative to the working directory when not
// absolute, with links resolved when it exists, since the working directory
// the host reports has its links resolved too.
std::string drive_root(const std::string& value, const std::string& working_directory) {
  // front() needs a non-empty value; the caller skips empty entries before calling.
  std::string path = normalised(value.front() == '/' ? value : working_directory + '/' + value);
  // The root is held as an empty string, so it is turned back into "/" for the host call. A path
  // that does not resolve keeps its normalised form.
  if (const auto resolved = host_real_path(path.empty() ? "/" : path)) path = normalised(*resolved);
  return path;
}

// The slash check keeps /a from containing /ab, which shares its first characters only.
bool contains(const std::string& root, const std::string& path) {
  return root.empty() || path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                                          path[root.size()] == '/');
}

// Counting slashes counts components in the normalised form: /a/b gives 2, the host root 0.
std::size_t depth(const std::string& root) {
  std::size_t count = 0;
  for (const char c : root) count += c == '/' ? 1 : 0;
  return count;
}

}  // namespace

std::variant<Drives, std::string> drives_from_environment(
    const std::map<std::string, std::string>& environment, const std::string& working_directory) {
  const std::string cwd = normalised(working_directory);
  Drives drives;
  std::string mappings;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto entry = environment.find(std::string("ZEPHLIST_DRIVE_") + letter);
    if (entry == environment.end() || entry->second.empty()) continue;
    drives.roots[letter - 'A'] = drive_root(entry->second, cwd);
    mappings += std::string(mappings.empty() ? "" : ", ") + letter + ": " + entry->second;
  }
  std::optional<std::string>& c_root = drives.roots['C' - 'A'];
  // Set after the loop, so the default C: is absent from the mappings shown in the message.
  if (!c_root) c_root = "";

  // The deepest drive holding the working directory; the first letter on a tie.
  std::optional<char> current;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string>& root = drives.root(letter);
    if (root && contains(*root, cwd) && (!current || depth(*root) > depth(*drives.root(*current))))
      current = letter;
  }
  // The host root contains every normalised path, even an empty one, so an unknown or relative
  // working directory has to be refused separately.
  if (!current || working_directory.empty() || working_directory.front() != '/') {
    const std::string shown = working_directory.empty() ? "(unknown)" : working_directory;
    return "zephlist: no DOS drive contains the working directory " + shown +
           " (mapped: " + mappings + "; set ZEPHLIST_DRIVE_<letter> to a directory holding it)";
  }

  drives.current_drive = *current;
  const std::vector<std::string> cwd_components = components_of(cwd);
  // Skips the components that belong to the drive's root. With D: at /home/dos and a working
  // directory of /home/dos/files/new, depth is 2 and files, new remain.
  drives.current_dir.assign(cwd_components.begin() + static_cast<std::ptrdiff_t>(depth(*drives.root(*current))),
                            cwd_components.end());
  return drives;
}

}  // namespace zephlist
