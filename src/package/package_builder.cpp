#include "package/package_builder.h"

#include <string>

#include "run/fixed_texts.h"

namespace zephlist {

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

  console.write_line("Compressing " + context.listing_path + " and creating " + archive_path);
  platform.commands.run("PKZIP -a " + archive_path + " " + context.listing_path + " >NUL:", Site::command_3);
  console.write_line("");

  // Opened in the shared append mode so that a missing comment file is
  // created empty; nothing is written to it.
  TextFile comment = platform.files.open_text_append(comment_path, Site::comment_file);
  console.write_line("Checking " + comment_path);
  if (comment.length() == 0) {
    console.write_line(comment_path + " not found or has 0 bytes");
  } else {
    console.write_line(comment_path + " found");
    console.write_line("Updating " + archive_path + " with " + comment_path);
    platform.commands.run("PKZIP -z " + archive_path + " < " + comment_path + " >NUL:", Site::command_4);
  }
  comment.close();
}

}  // namespace zephlist
