#include "stages/package.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "bbsdata/fixed_texts.h"
#include "stages/archive_check.h"

namespace zephlist {

namespace {

// A console line made of several pieces is written piece by piece, so that a
// long one breaks between pieces by the console's rule, not inside a word.
void write_pieces(Console& console, std::initializer_list<std::string_view> pieces) {
  const std::string_view* last = pieces.end() - 1;
  for (const std::string_view* piece = pieces.begin(); piece != last; ++piece) console.write_text(*piece);
  console.write_line(*last);
}

// Runs a command line naming files in these directories. The interpreter
// splits its line at blanks and knows no quoting, so a directory holding a
// blank would hand the archiver pieces of paths as files of their own: such a
// line is refused before it runs, like one that is too long. Every other
// character that splits or redirects is already refused as a bad file name
// when the program opens its own file in that directory. The target
// directory ends at the command tail's first blank and so holds none.
void run_command(Platform& platform, const std::string& command_line,
                 std::initializer_list<std::string_view> directories, Site site) {
  for (std::string_view directory : directories) {
    if (directory.find(' ') != std::string_view::npos) {
      throw Failure(FailureKind::illegal_function_call, {site, Operation::check_command});
    }
  }
  platform.commands.run(command_line, site);
}

}  // namespace

std::optional<std::string> run_package_stage(Platform& platform, const RunContext& context, const Written& listing) {
  Console& console = platform.console;
  const std::string description_path = context.work_dir + "FILE_ID.DIZ";
  const std::string archive_path = context.target_dir + "QCFILE.ZIP";
  const std::string comment_path = context.text_dir + "ZIPCOMNT.TXT";

  console.write_line("Building output files");
  TextFile description = platform.files.open_text_output(description_path, Site::description_file);
  description.write(context.system_name);
  description.write(" ");
  description.write_line(context.phone);
  description.write_line(" ");
  for (std::string_view line : description_lines) description.write_line(line);
  const Written description_written = description.written();
  description.close();

  console.write_line("Creating PKZIP command strings");
  run_command(platform, "PKZIP " + archive_path + " " + description_path + " >NUL:", {context.work_dir},
              Site::command_1);
  run_command(platform, "DEL " + description_path, {context.work_dir}, Site::command_2);
  console.write_line("");

  write_pieces(console, {"Compressing ", context.listing_path, " and creating ", context.target_dir, "QCFILE.ZIP"});
  run_command(platform, "PKZIP -a " + archive_path + " " + context.listing_path + " >NUL:", {}, Site::command_3);
  console.write_line("");

  // Opened in the shared append mode so that a missing comment file is
  // created empty; nothing is written to it. Only read, it may be a link to
  // a comment kept elsewhere, but none is created through one.
  TextFile comment = platform.files.open_text_append(comment_path, Site::comment_file, LastLink::follow);
  write_pieces(console, {"Checking ", context.text_dir, "ZIPCOMNT.TXT"});
  const bool comment_set = comment.length() != 0;
  if (!comment_set) {
    write_pieces(console, {context.text_dir, "ZIPCOMNT.TXT not found or has 0 bytes"});
  } else {
    write_pieces(console, {context.text_dir, "ZIPCOMNT.TXT found"});
    write_pieces(console, {"Updating ", context.target_dir, "QCFILE.ZIP with ", context.text_dir, "ZIPCOMNT.TXT"});
    run_command(platform, "PKZIP -z " + archive_path + " < " + comment_path + " >NUL:", {context.text_dir},
                Site::command_4);
  }
  comment.close();

  // The commands' results say nothing, so the archive itself is read back.
  ArchiveExpectation expected{{{"FILE_ID.DIZ", description_written}, {"QCFILE.DIR", listing}}, {}, comment_path};
  const auto archive = platform.files.resolve(archive_path);
  if (const FailureKind* kind = std::get_if<FailureKind>(&archive))
    return archive_path + " cannot be found (" + std::string(failure_message(*kind)) + ")";
  // A sysop's own interpreter or archiver may set a comment by rules of its
  // own; the bundled archiver's is checked.
  if (comment_set && platform.commands.runs_bundled_archiver(platform.files.host())) {
    const auto text = platform.files.resolve(comment_path);
    if (const HostPath* where = std::get_if<HostPath>(&text)) expected.comment_file = where->path;
  }
  return archive_fault(platform.files.host(), std::get<HostPath>(archive).path, expected);
}

}  // namespace zephlist
