#include "package/package_builder.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "bbsdata/fixed_texts.h"

namespace zephlist {

namespace {

// A console line made of several pieces is written piece by piece, so that a
// long one breaks between pieces by the console's rule, not inside a word.
void write_pieces(Console& console, std::initializer_list<std::string_view> pieces) {
  const std::string_view* last = pieces.end() - 1;
  for (const std::string_view* piece = pieces.begin(); piece != last; ++piece) console.write_text(*piece);
  console.write_line(*last);
}

}  // namespace

void run_package_stage(Platform& platform, const RunContext& context) {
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
  description.close();

  console.write_line("Creating PKZIP command strings");
  platform.commands.run("PKZIP " + archive_path + " " + description_path + " >NUL:", Site::command_1);
  platform.commands.run("DEL " + description_path, Site::command_2);
  console.write_line("");

  write_pieces(console, {"Compressing ", context.listing_path, " and creating ", context.target_dir, "QCFILE.ZIP"});
  platform.commands.run("PKZIP -a " + archive_path + " " + context.listing_path + " >NUL:", Site::command_3);
  console.write_line("");

  // Opened in the shared append mode so that a missing comment file is
  // created empty; nothing is written to it.
  TextFile comment = platform.files.open_text_append(comment_path, Site::comment_file);
  write_pieces(console, {"Checking ", context.text_dir, "ZIPCOMNT.TXT"});
  if (comment.length() == 0) {
    write_pieces(console, {context.text_dir, "ZIPCOMNT.TXT not found or has 0 bytes"});
  } else {
    write_pieces(console, {context.text_dir, "ZIPCOMNT.TXT found"});
    write_pieces(console, {"Updating ", context.target_dir, "QCFILE.ZIP with ", context.text_dir, "ZIPCOMNT.TXT"});
    platform.commands.run("PKZIP -z " + archive_path + " < " + comment_path + " >NUL:", Site::command_4);
  }
  comment.close();
}

}  // namespace zephlist
