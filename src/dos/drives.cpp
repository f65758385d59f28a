/*
 * Works out which host directory each DOS drive letter stands for, and which drive and directory
 * the process starts in. Path text is first split into a start and a list of components, so that
 * normalising, nesting and comparison work on whole names instead of characters. Mappings come
 * from the environment after the DOSBox mounts are added to it; each is made absolute, has its
 * links resolved and is then compared with the working directory. Setup errors travel back as the
 * string side of a variant, and no state is kept between calls.
 */
#include "dos/drives.h"

#include "dos/ascii_case.h"
#include "dos/code_page_437.h"
#include "dos/dosbox_conf.h"
#include "host/files.h"

namespace zephlist {

namespace {

// A host path taken apart: where it starts ("" for the POSIX root, "C:" or
// "//server/share" on Windows) and its components with "." and ".." applied.
struct SplitPath {
  bool absolute = false;
  std::string start;
  std::vector<std::string> components;
};

// On POSIX a backslash is an ordinary character of a name, so "a\b" stays one component there.
bool is_separator(char c, HostSyntax syntax) { return c == '/' || (syntax == HostSyntax::windows && c == '\\'); }

bool is_letter(char c) { return ascii_upper(c) >= 'A' && ascii_upper(c) <= 'Z'; }

// Applies the components of text to components.
void add_components(std::string_view text, HostSyntax syntax, std::vector<std::string>& components) {
  // An empty component, from a doubled, leading or trailing separator, is dropped like ".". The
  // loop also runs with start equal to the size, where substr still allows an empty view, and ends
  // once start passes it.
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end], syntax)) ++end;
    const std::string_view component = text.substr(start, end - start);
    if (component == "..") {
      // At the top ".." has nothing to remove and is ignored, so "/../a" becomes "/a".
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.emplace_back(component);
    }
    start = end + 1;
  }
}

// Every path is split here, so mappings, the working directory and is_absolute_host_path share one
// idea of what is absolute. A path that is not absolute keeps an empty start.
SplitPath split(std::string_view path, HostSyntax syntax) {
  SplitPath result;
  std::string_view rest = path;
  if (syntax == HostSyntax::posix) {
    result.absolute = !path.empty() && path.front() == '/';
  } else if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':' &&
             (path.size() == 2 || is_separator(path[2], syntax))) {
    // "C:" alone is the drive's root here; "C:FILES" is relative (to that
    // drive's current directory), as Windows reads it.
    result.absolute = true;
    // The letter is stored in upper case, so "c:\BBS" and "C:/BBS" get the same start, "C:".
    result.start = {ascii_upper(path[0]), ':'};
    rest = path.substr(2);
  } else if (path.size() >= 2 && is_separator(path[0], syntax) && is_separator(path[1], syntax)) {
    // A share: its server and share name belong to where it starts.
    std::vector<std::string> share;
    add_components(path.substr(2), syntax, share);
    // With fewer than two names, as in "\\server", this is no share: the path falls through and is
    // split as a relative one.
    if (share.size() >= 2) {
      result.absolute = true;
      result.start = "//" + share[0] + '/' + share[1];
      result.components.assign(share.begin() + 2, share.end());
      return result;
    }
  }
  add_components(rest, syntax, result.components);
  return result;
}

// "/a//b/./c/../d/" as "/a/b/d", the root as where it starts.
std::string text_of(const SplitPath& path) {
  // Nothing is added after the start when there are no components, so the POSIX root comes out as
  // "" and a drive's root as "C:". Callers that append '/' and a name then get no doubled slash.
  std::string text = path.start;
  for (const std::string& component : path.components) text += '/' + component;
  return text;
}

bool same_name(std::string_view a, std::string_view b, HostSyntax syntax) {
  return syntax == HostSyntax::windows ? equal_ignoring_case(a, b) : a == b;
}

bool contains(const SplitPath& root, const SplitPath& path, HostSyntax syntax) {
  // Comparing component by component keeps "/srv/bb" from holding "/srv/bbs", which a plain text
  // prefix would allow. A root as long as the path is accepted: a directory contains itself.
  if (!same_name(root.start, path.start, syntax) || root.components.size() > path.components.size()) return false;
  for (std::size_t i = 0; i < root.components.size(); ++i)
    if (!same_name(root.components[i], path.components[i], syntax)) return false;
  return true;
}

// A mapping's host directory: relative to the working directory when not
// absolute, with links resolved when it exists, since the working directory
// the host reports has its links resolved too.
SplitPath drive_root(const std::string& value, const SplitPath& working_directory, HostSyntax syntax,
                     const RealPath& real_path) {
  SplitPath root = split(value, syntax);
  if (!root.absolute) {
    SplitPath joined = working_directory;
    // The value is applied again in full, not taken from root.components, where a leading ".." is
    // already lost. With "/srv/bbs" as working directory, "../c" gives "/srv/c".
    add_components(value, syntax, joined.components);
    root = joined;
  }
  const std::string text = text_of(root);
  // The root needs its slash back before the host is asked: "" would name nothing, and "C:" alone
  // means the drive's current directory to Windows. When nothing is resolved, the path stays as
  // normalised above.
  if (const auto resolved = real_path(text.empty() || text.back() == ':' ? text + '/' : text)) {
    root = split(*resolved, syntax);
  }
  return root;
}

}  // namespace

bool is_absolute_host_path(std::string_view path, HostSyntax syntax) { return split(path, syntax).absolute; }

std::string host_name_of(std::string_view dos_name, HostSyntax syntax) {
  return syntax == HostSyntax::windows ? utf8_from_dos_name(dos_name) : std::string(dos_name);
}

// On POSIX the bytes pass through unchanged and a name always results; only the Windows branch can
// return nullopt.
std::optional<std::string> dos_name_of(std::string_view host_name, HostSyntax syntax) {
  if (syntax == HostSyntax::windows) return dos_name_from_utf8(host_name);
  return std::string(host_name);
}

std::variant<Drives, std::string> drives_from_environment(const std::map<std::string, std::string>& environment,
                                                          const std::string& working_directory, HostSyntax syntax,
                                                          const RealPath& real_path) {
  const SplitPath cwd = split(working_directory, syntax);
  Drives drives;
  drives.syntax = syntax;
  // The split forms are kept beside the texts in drives.roots because the search for the current
  // drive compares components and their counts.
  std::array<std::optional<SplitPath>, 26> roots;
  std::string mappings;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::optional<SplitPath>& root = roots[letter - 'A'];
    const auto entry = environment.find(std::string("ZEPHLIST_DRIVE_") + letter);
    // An empty value counts as unmapped, so the letter still gets its default below. Only mappings
    // from the environment are listed for the error message, spelled as they were given.
    if (entry != environment.end() && !entry->second.empty()) {
      root = drive_root(entry->second, cwd, syntax, real_path);
      mappings += std::string(mappings.empty() ? "" : ", ") + letter + ": " + entry->second;
    } else if (syntax == HostSyntax::windows) {
      root = SplitPath{true, {letter, ':'}, {}};
    } else if (letter == 'C') {
      root = SplitPath{true, "", {}};
    }
    if (root) drives.roots[letter - 'A'] = text_of(*root);
  }

  // The deepest drive holding the working directory; the first letter on a tie.
  std::optional<char> current;
  // Every root that passes contains the same directory, so more components means deeper. With C:
  // on "/srv/c", D: on "/srv/c/BBS" and the working directory "/srv/c/BBS/Data", D: wins with 3
  // components against 2.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<SplitPath>& root = roots[letter - 'A'];
    if (root && contains(*root, cwd, syntax) &&
        (!current || root->components.size() > roots[*current - 'A']->components.size()))
      current = letter;
  }
  const std::string shown = working_directory.empty() ? "(unknown)" : working_directory;
  // The absolute test matters for an empty working directory on POSIX: it splits to no components,
  // which the default C: root would otherwise contain.
  if (!current || !cwd.absolute) {
    return "zephlist: no DOS drive contains the working directory " + shown + " (mapped: " + mappings +
           "; set ZEPHLIST_DRIVE_<letter> to a directory holding it)";
  }

  drives.current_drive = *current;
  // The root's components are the leading ones of the working directory, so skipping that many
  // leaves the part below the drive. In the example of D: above, i starts at 3 and only "Data" is
  // stored.
  for (std::size_t i = roots[*current - 'A']->components.size(); i < cwd.components.size(); ++i) {
    std::optional<std::string> name = dos_name_of(cwd.components[i], syntax);
    if (!name) {
      return "zephlist: DOS cannot name the working directory " + shown + ": code page 437 has no spelling for " +
             cwd.components[i];
    }
    drives.current_dir.push_back(std::move(*name));
  }
  return drives;
}

std::variant<Drives, std::string> drives_of(const std::map<std::string, std::string>& given,
                                            const WorkingDirectory& working_directory, HostSyntax syntax,
                                            const RealPath& real_path) {
  // A configuration error is returned before the working directory is looked at, so it is the one
  // shown when both fail.
  const auto environment = with_dosbox_drives(given, syntax);
  if (const std::string* message = std::get_if<std::string>(&environment)) return *message;
  if (!working_directory.path) return working_directory.message;
  return drives_from_environment(std::get<0>(environment), *working_directory.path, syntax, real_path);
}

void guard_links_below(const Drives& drives) {
  std::vector<std::string> folders;
  for (const std::optional<std::string>& root : drives.roots) {
    if (root) folders.push_back(*root);
  }
  guard_links_below_folders(std::move(folders));
}

std::variant<Drives, std::string> host_drives(const std::map<std::string, std::string>& environment) {
  return drives_of(environment, host_working_directory(), host_syntax, host_real_path);
}

}  // namespace zephlist
