/*
 * Replays one started command on the fixture's disk: the arguments are joined into a command tail,
 * parsed by the interpreter's code, and then either a file is deleted or the archiver's arguments
 * become an ArchiveUpdate. What cannot be parsed or carried out fails the running test at the
 * command that caused it.
 */
#include "support/bundled_tools.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "archiver.h"
#include "command_line.h"
#include "dos/ascii_case.h"
#include "dos/path_resolver.h"

namespace zephlist::testing {

namespace {

// The comment an archiver reads from its standard input, here the file that
// the command line's input redirection names.
std::optional<std::string> comment_from(HostFiles& host, const std::string& host_path) {
  const auto opened = host.open(host_path, OpenMode::read_existing, LastLink::follow);
  if (!opened.ok()) return std::nullopt;
  const OpenHostFile file(host, opened.value());
  // read_at is told its position on each call, so the offset moves on by the bytes got. A failed
  // read leaves it alone and goes to read_comment as it is.
  std::int64_t offset = 0;
  auto read = read_comment([&](std::span<unsigned char> buffer) {
    auto got = host.read_at(file.get(), buffer, offset);
    if (got.ok()) offset += static_cast<std::int64_t>(got.value());
    return got;
  });
  if (!read.ok()) return std::nullopt;
  return std::move(read.value());
}

}  // namespace

void BundledTools::operator()(const std::vector<std::string>& call) const {
  std::string tail;
  // Leaves out the program in call[0]: {program, /C, DEL X} gives "/C DEL X".
  for (std::size_t i = 1; i < call.size(); ++i) tail += (i > 1 ? " " : "") + call[i];
  const std::optional<std::string> line = line_after_slash_c(tail);
  ASSERT_TRUE(line) << tail;
  const auto parsed = parse_command_line(*line);
  ASSERT_TRUE(std::holds_alternative<ParsedCommand>(parsed)) << *line;
  const ParsedCommand& command = std::get<ParsedCommand>(parsed);
  if (command.words.empty()) return;

  PathResolver resolver(host_, bbs_drives(fixture_.root()));
  // Records a failure and returns an empty path, since an ASSERT cannot be used in a lambda that
  // returns a value.
  auto host_path = [&](const std::string& dos_path) {
    auto resolved = resolver.resolve(dos_path);
    if (!std::holds_alternative<HostPath>(resolved)) {
      ADD_FAILURE() << "cannot resolve " << dos_path;
      return std::string();
    }
    return std::get<HostPath>(std::move(resolved)).path;
  };
  if (equal_ignoring_case(command.words[0], "DEL")) {
    ASSERT_EQ(command.words.size(), 2u) << *line;
    EXPECT_EQ(host_.remove(host_path(command.words[1])), HostError::none) << *line;
    return;
  }
  ASSERT_TRUE(equal_ignoring_case(command.words[0], "PKZIP")) << *line;
  const auto arguments = parse_archiver_arguments({command.words.begin() + 1, command.words.end()});
  ASSERT_TRUE(std::holds_alternative<ArchiverCommand>(arguments)) << *line;
  const ArchiverCommand& archiver = std::get<ArchiverCommand>(arguments);
  // The comment starts out unset, which differs from an empty comment; only set_comment fills it
  // in.
  ArchiveUpdate update{{archiver.archive, host_path(archiver.archive)}, {}, std::nullopt, 1};
  for (const std::string& name : archiver.files) update.added.push_back({name, host_path(name)});
  if (archiver.action == ArchiverCommand::Action::set_comment) {
    // The comment arrives through the < redirection, so a line without one stops here, before the
    // archive is touched.
    ASSERT_TRUE(command.input) << *line;
    update.comment = comment_from(host_, host_path(*command.input));
    ASSERT_TRUE(update.comment) << *line;
  }
  EXPECT_EQ(update_archive(host_, update), std::nullopt) << *line;
}

}  // namespace zephlist::testing
